#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points HOME (and the XDG folders) at a fresh temporary folder for its lifetime. */
class TemporaryHome
{
public:
    TemporaryHome() :
        folder (juce::File::createTempFile ("volsnap-home"))
    {
        folder.createDirectory();
        remember ("HOME");
        remember ("XDG_CONFIG_HOME");
        remember ("XDG_CACHE_HOME");
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", folder.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        for (auto& [name, value] : previous)
        {
            if (value.has_value())
                setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
            else
                unsetenv (name.toRawUTF8());
        }

        folder.deleteRecursively();
    }

    const juce::File& path() const { return folder; }

private:
    void remember (const char* name)
    {
        if (const char* value = std::getenv (name))
            previous.emplace_back (name, juce::String (value));
        else
            previous.emplace_back (name, std::nullopt);
    }

    juce::File folder;
    std::vector<std::pair<juce::String, std::optional<juce::String>>> previous;
};
