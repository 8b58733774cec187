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
    const juce::ScopedLock scopedLock (dataLock);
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
    // The token is a secret: nobody but the user may read the file or its folder (which
    // must exist before its lock file can).
    PrivateSettingsFile::prepareFolder (settings.getFile());

    const SettingsFileLock machineLock (settings.getFile());
    const juce::ScopedLock lock (dataLock);

    // A file that may not be read holds no login: this one replaces it.
    if (settings.getValue (userTokenKey) != token)
        loginChanged();

    // Written from the file as it is now, so that what other instances stored beside the
    // token stays.
    settings.close();
    settings.setValue (userTokenKey, token);
    PrivateSettingsFile::restrictFile (settings.getFile());
}

bool LoginSettings::forgetToken (const SettingsFileLock&)
{
    // Read before the data lock is taken: under the settings lock no instance changes it.
    const auto onDisk = SettingsFile::read (settings.getFile());
    const auto stored = onDisk.has_value() ? (*onDisk)[userTokenKey] : juce::String();

    const juce::ScopedLock lock (dataLock);
    const auto ownToken = settings.getValue (userTokenKey);

    if (ownToken.isNotEmpty())
        loginChanged();

    // The newer login of another instance is left alone; this instance's view stays as it
    // was, so that the settings watcher's report of that login is a change here.
    if (stored.isNotEmpty() && stored != ownToken)
        return false;

    settings.close();

    // A file that may not be read holds no login: an empty one replaces it.
    if (stored.isNotEmpty() || ! onDisk.has_value())
    {
        settings.setValue (userTokenKey, {});
        PrivateSettingsFile::restrictFile (settings.getFile());
    }

    return true;
}

std::unique_ptr<SettingsFileLock> LoginSettings::lockMachineSettings() const
{
    return std::make_unique<SettingsFileLock> (settings.getFile());
}

juce::File LoginSettings::prepareFolder()
{
    const juce::ScopedLock lock (dataLock);
    PrivateSettingsFile::prepareFolder (settings.getFile());
    return settings.getFile().getParentDirectory();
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
