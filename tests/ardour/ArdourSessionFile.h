#pragma once

#include <juce_core/juce_core.h>

/**
    An Ardour session file (NAME.ardour, XML) and the processor element it holds for the one
    instance of a plug-in: <Processor type="vst3" name="Volsnap" ...> or type="lv2".
*/
class ArdourSessionFile
{
public:
    ArdourSessionFile (const juce::File& sessionFile, const juce::String& pluginName);

    /** A copy of the plug-in's one processor element of that type, or a failure that says
        what is missing. */
    juce::Result readProcessor (const juce::String& type, std::unique_ptr<juce::XmlElement>& processor) const;

    /** Replaces the one occurrence of a text in a file of the session (the session file
        itself, or one Ardour keeps beside it), leaving every other byte alone. */
    static juce::Result replaceOnce (const juce::File& file, const juce::String& oldText, const juce::String& newText);

    const juce::File& file() const { return sessionFile; }

private:
    juce::File sessionFile;
    juce::String pluginName;
};
