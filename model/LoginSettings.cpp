#include "model/LoginSettings.h"

#include "model/PrivateSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
    const juce::String userTokenKey { "userToken" };
}

LoginSettings::LoginSettings (juce::File settingsFile, juce::CriticalSection& lock, std::function<void()> onChange) :
    dataLock (lock), onLoginChange (std::move (onChange)), settings (std::move (settingsFile))
{
    PrivateSettingsFile::restrictExisting (settings.getFile());
}

juce::File LoginSettings::defaultLocation()
{
    // Where JUCE's PropertiesFile keeps an application's settings: the file stays where
    // every build before looked for it.
    juce::PropertiesFile::Options options;
    options.applicationName = "Volsnap";
    options.filenameSuffix = ".ini";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options.getDefaultFile();
}

juce::String LoginSettings::readToken()
{
    const juce::ScopedLock lock (dataLock);
    return settings.getValue (userTokenKey);
}

void LoginSettings::writeToken (const juce::String& token)
{
    const juce::ScopedLock lock (dataLock);

    // A file that may not be read holds no login: this one replaces it.
    if (settings.getValue (userTokenKey) != token)
        loginChanged();

    // The token is a secret: nobody but the user may read the file or its folder.
    PrivateSettingsFile::prepareFolder (settings.getFile());
    settings.setValue (userTokenKey, token);
    PrivateSettingsFile::restrictFile (settings.getFile());
}

juce::String LoginSettings::readTokenFromDisk() const
{
    const auto values = SettingsFile::read (settings.getFile());
    return values.has_value() ? (*values)[userTokenKey] : juce::String();
}

juce::uint64 LoginSettings::currentLogin() const
{
    const juce::ScopedLock lock (dataLock);
    return generation;
}

bool LoginSettings::reread (juce::String& newToken)
{
    const juce::ScopedLock lock (dataLock);
    const auto oldToken = settings.getValue (userTokenKey);
    settings.close();
    newToken = settings.getValue (userTokenKey);

    if (newToken == oldToken)
        return false;

    loginChanged();
    return true;
}

void LoginSettings::loginChanged()
{
    ++generation;

    if (onLoginChange != nullptr)
        onLoginChange();
}
