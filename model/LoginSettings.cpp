#include "model/LoginSettings.h"

#include "model/PrivateSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

LoginSettings::LoginSettings (juce::File settingsFile,
                              juce::CriticalSection& lock,
                              std::function<void()> onChange,
                              std::function<void (const juce::String&)> onStored,
                              std::function<void()> onSettled) :
    dataLock (lock),
    onLoginChange (std::move (onChange)),
    onLoginStored (std::move (onStored)),
    onWritesSettled (std::move (onSettled)),
    settings (settingsFile),
    store (TokenStore::forSettingsFile (settingsFile))
{
    writer->addListener (settings.getFile(), this, writerGate);

    const juce::ScopedLock scopedLock (dataLock);
    PrivateSettingsFile::restrictExisting (settings.getFile());

    // Made while a change of another instance is on its way: the file does not hold what
    // the process's last word on the login is yet.
    assumedToken = writer->pendingToken (settings.getFile());
}

LoginSettings::~LoginSettings()
{
    stopHearingWrites();
}

void LoginSettings::stopHearingWrites()
{
    writerGate->close();
    writer->removeListener (this);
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

juce::String LoginSettings::knownToken (const LoginFileValues& values) const
{
    if (! values.isKept())
        return values.plain;

    return values.kept == lookedUpValue ? lookedUpToken : juce::String();
}

juce::String LoginSettings::viewToken()
{
    return assumedToken.has_value() ? *assumedToken : knownToken (LoginFileValues::of (settings));
}

juce::String LoginSettings::tokenFor (const LoginFileValues& values)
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
    LoginFileValues values;

    {
        const juce::ScopedLock lock (dataLock);

        if (assumedToken.has_value())
            return *assumedToken;

        values = LoginFileValues::of (settings);

        if (store != nullptr && values.plain.isNotEmpty() && ! std::exchange (moveIntoStoreTried, true))
            writer->add (settings.getFile(), newChange (LoginChange::Kind::moveIntoStore, values.plain));
    }

    return tokenFor (values);
}

LoginChange LoginSettings::newChange (LoginChange::Kind kind, const juce::String& token)
{
    LoginChange change;
    change.kind = kind;
    change.token = token;
    change.serial = ++latestChange;
    change.requester = this;
    change.requesterGate = writerGate;
    return change;
}

void LoginSettings::writeToken (const juce::String& token)
{
    const juce::ScopedLock lock (dataLock);
    loginsOnTheirWay.add (token);
    writer->add (settings.getFile(), newChange (LoginChange::Kind::login, token));
}

void LoginSettings::endLogin()
{
    const juce::ScopedLock lock (dataLock);
    auto change = newChange (LoginChange::Kind::logout, {});

    // What this instance worked with, and the logins it asked for that are still on their way.
    const auto ended = viewToken();

    if (ended.isNotEmpty())
        change.endedTokens.add (ended);

    change.endedTokens.addArray (loginsOnTheirWay);

    if (! assumedToken.has_value())
        change.endedValues.push_back (LoginFileValues::of (settings));

    if (ended.isNotEmpty())
        loginChanged();

    // Ended here and now: the file follows.
    assumedToken = juce::String();
    writer->add (settings.getFile(), std::move (change));
}

void LoginSettings::changeWritten (const LoginChange& change, const juce::StringPairArray& file, const LoginFileValues& values)
{
    bool stored = false;

    {
        const juce::ScopedLock lock (dataLock);

        if (change.kind == LoginChange::Kind::login)
            loginsOnTheirWay.removeString (change.token);

        // A newer change of this instance's own is on its way: its view stands.
        if (change.serial != latestChange)
            return;

        const auto before = viewToken();

        if (change.kind == LoginChange::Kind::moveIntoStore && (assumedToken.has_value() || before != change.token))
            return;

        // What the writer wrote is what the file holds: no need to read it again.
        settings.assume (file);

        if (values.isKept() && change.kind != LoginChange::Kind::logout)
        {
            lookedUpValue = values.kept;
            lookedUpToken = change.token;
        }

        if (change.kind == LoginChange::Kind::login)
        {
            // A file that could not be written (something else in its place) leaves the
            // login in this instance's memory all the same; other instances do not hear of it.
            const bool fileHoldsIt = values.isKept() || values.plain == change.token;
            assumedToken = fileHoldsIt ? std::nullopt : std::make_optional (change.token);
            stored = true;

            if (before != change.token)
                loginChanged();
        }
    }

    if (stored && onLoginStored != nullptr)
        onLoginStored (change.token);
}

void LoginSettings::writesSettled()
{
    {
        const juce::ScopedLock lock (dataLock);

        // A login replaced by a newer change never reaches the file.
        loginsOnTheirWay.clear();
    }

    if (onWritesSettled != nullptr)
        onWritesSettled();
}

juce::File LoginSettings::prepareFolder()
{
    const juce::ScopedLock lock (dataLock);
    PrivateSettingsFile::prepareFolder (settings.getFile());
    return settings.getFile().getParentDirectory();
}

juce::String LoginSettings::readTokenFromDisk() const
{
    const auto values = LoginFileValues::of (SettingsFile::read (settings.getFile()));

    if (! values.isKept() || store == nullptr)
        return values.plain;

    return store->find (values.kept).value_or (juce::String());
}

juce::uint64 LoginSettings::currentLogin() const
{
    const juce::ScopedLock lock (dataLock);
    return generation;
}

bool LoginSettings::isWriting() const
{
    return writer->isWriting (settings.getFile());
}

bool LoginSettings::reread (juce::String& newToken)
{
    LoginFileValues now;
    juce::String oldToken;

    {
        const juce::ScopedLock lock (dataLock);

        // The writer's word that it is done brings this here again.
        if (writer->isWriting (settings.getFile()))
            return false;

        const auto before = LoginFileValues::of (settings);
        const bool wasAssumed = assumedToken.has_value();
        oldToken = viewToken();
        assumedToken.reset();
        settings.close();
        now = LoginFileValues::of (settings);

        if (! wasAssumed && now == before)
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
