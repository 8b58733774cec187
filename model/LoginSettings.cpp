#include "model/LoginSettings.h"

#include "model/PrivateSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

namespace
{
    /** The token itself, where no secret store answers (and in older builds' files). */
    const juce::String userTokenKey { "userToken" };

    /** What the secret store gave for the token: its protected form, or a login marker. */
    const juce::String userTokenInStoreKey { "userTokenInStore" };

    juce::StringPairArray valueOf (const juce::String& key, const juce::String& value)
    {
        juce::StringPairArray result (false);
        result.set (key, value);
        return result;
    }
}

LoginSettings::FileValues LoginSettings::valuesOf (SettingsFile& file)
{
    return valuesOf (file.getValues());
}

LoginSettings::FileValues LoginSettings::valuesOf (const std::optional<juce::StringPairArray>& read)
{
    if (! read.has_value())
        return {};

    return { read->containsKey (userTokenKey), (*read)[userTokenKey], (*read)[userTokenInStoreKey] };
}

LoginSettings::LoginSettings (juce::File settingsFile, juce::CriticalSection& lock, std::function<void()> onChange) :
    dataLock (lock),
    onLoginChange (std::move (onChange)),
    settings (settingsFile),
    store (TokenStore::forSettingsFile (settingsFile))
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

juce::String LoginSettings::knownToken (const FileValues& values) const
{
    if (! values.isKept())
        return values.plain;

    return values.kept == lookedUpValue ? lookedUpToken : juce::String();
}

juce::String LoginSettings::tokenFor (const FileValues& values)
{
    {
        const juce::ScopedLock lock (dataLock);

        if (! values.isKept() || values.kept == lookedUpValue)
            return knownToken (values);
    }

    // A store that does not answer leaves the instance logged out until the file changes.
    const auto token = store != nullptr ? store->find (values.kept).value_or (juce::String()) : juce::String();

    const juce::ScopedLock lock (dataLock);
    lookedUpValue = values.kept;
    lookedUpToken = token;
    return token;
}

juce::String LoginSettings::readToken()
{
    FileValues values;
    bool moveIntoStoreNow = false;

    {
        const juce::ScopedLock lock (dataLock);
        values = valuesOf (settings);
        moveIntoStoreNow = store != nullptr && values.plain.isNotEmpty() && ! std::exchange (moveIntoStoreTried, true);
    }

    if (moveIntoStoreNow)
        moveIntoStore (values.plain);

    return tokenFor (values);
}

void LoginSettings::moveIntoStore (const juce::String& plainToken)
{
    const SettingsFileLock machineLock (settings.getFile());

    // Only the token that is still on disk moves: under the settings lock nobody changes it.
    if (valuesOf (SettingsFile::read (settings.getFile())).plain != plainToken)
        return;

    const auto kept = store->keep (plainToken);

    if (! kept.has_value())
        return;

    const juce::ScopedLock lock (dataLock);
    settings.close();
    settings.setValues (valueOf (userTokenInStoreKey, *kept), { userTokenKey });
    PrivateSettingsFile::restrictFile (settings.getFile());
    lookedUpValue = *kept;
    lookedUpToken = plainToken;
}

void LoginSettings::writeToken (const juce::String& token)
{
    // The token is a secret: nobody but the user may read the file or its folder (which
    // must exist before its lock file can).
    PrivateSettingsFile::prepareFolder (settings.getFile());

    const SettingsFileLock machineLock (settings.getFile());

    // Asked before the data lock is taken: the store is another process. It replaces
    // whatever it kept for an earlier login.
    const auto kept = store != nullptr && token.isNotEmpty() ? store->keep (token) : std::nullopt;

    if (store != nullptr && ! kept.has_value())
        store->forget ({});

    const juce::ScopedLock lock (dataLock);

    // A file that may not be read holds no login: this one replaces it.
    if (knownToken (valuesOf (settings)) != token)
        loginChanged();

    // Written from the file as it is now, so that what other instances stored beside the
    // token stays; in one write, so that no reader sees half a change.
    settings.close();

    if (kept.has_value())
    {
        settings.setValues (valueOf (userTokenInStoreKey, *kept), { userTokenKey });
        lookedUpValue = *kept;
        lookedUpToken = token;
    }
    else
    {
        settings.setValues (valueOf (userTokenKey, token), { userTokenInStoreKey });
    }

    PrivateSettingsFile::restrictFile (settings.getFile());
}

bool LoginSettings::forgetToken (const SettingsFileLock&)
{
    // Read before the data lock is taken: under the settings lock no instance changes it.
    const auto onDisk = SettingsFile::read (settings.getFile());
    const auto stored = valuesOf (onDisk);

    {
        const juce::ScopedLock lock (dataLock);
        const auto own = valuesOf (settings);

        if (! own.isEmpty())
            loginChanged();

        // The newer login of another instance is left alone; this instance's view stays as it
        // was, so that the settings watcher's report of that login is a change here.
        if (! stored.isEmpty() && stored != own)
            return false;

        settings.close();

        // A file that may not be read holds no login: an empty one replaces it.
        if (! stored.isEmpty() || ! onDisk.has_value())
        {
            settings.setValues (valueOf (userTokenKey, {}), { userTokenInStoreKey });
            PrivateSettingsFile::restrictFile (settings.getFile());
        }
    }

    // Still under the settings lock: no login of another instance can be in the store yet.
    if (store != nullptr && stored.kept.isNotEmpty())
        store->forget (stored.kept);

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
    const auto values = valuesOf (SettingsFile::read (settings.getFile()));

    if (! values.isKept() || store == nullptr)
        return values.plain;

    return store->find (values.kept).value_or (juce::String());
}

juce::uint64 LoginSettings::currentLogin() const
{
    const juce::ScopedLock lock (dataLock);
    return generation;
}

bool LoginSettings::reread (juce::String& newToken)
{
    FileValues now;
    juce::String oldToken;

    {
        const juce::ScopedLock lock (dataLock);
        const auto before = valuesOf (settings);
        oldToken = knownToken (before);
        settings.close();
        now = valuesOf (settings);

        if (now == before)
            return false;

        // A token this instance knows already is compared under the data lock, so that its
        // view of the token and its login generation change together, as they do in the
        // file. Another form of the same token (one moved into the store) is no new login.
        if (! now.isKept() || now.kept == lookedUpValue)
        {
            newToken = knownToken (now);

            if (newToken == oldToken)
                return false;

            loginChanged();
            return true;
        }
    }

    // A kept value new to this instance: the store is asked outside the data lock.
    const auto token = tokenFor (now);

    const juce::ScopedLock lock (dataLock);

    if (token == oldToken)
        return false;

    newToken = token;
    loginChanged();
    return true;
}

void LoginSettings::loginChanged()
{
    ++generation;

    if (onLoginChange != nullptr)
        onLoginChange();
}
