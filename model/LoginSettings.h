#pragma once

#include <juce_core/juce_core.h>

#include "model/SettingsFile.h"
#include "model/SettingsFileLock.h"
#include "model/TokenStore.h"

#include <functional>
#include <memory>

/**
    The machine's login as this instance sees it: the token kept through the settings file
    that every instance on the machine shares, and the login generation.

    Where the platform's secret store answers (TokenStore), the token is kept there and the
    file holds "userTokenInStore": the protected token (Windows) or a marker that is new with
    every login (Linux). Every login and logout still changes the file, so every instance
    hears of it through its settings watcher and then asks the store. Where no store answers,
    the token is "userToken" in the owner-only file, as older builds keep it; such a token
    still logs in, and moves into the store as soon as one answers. A "userToken" value, even
    an empty one, wins over a kept one: only a writer that keeps no token in a store (an
    older build's logout among them) leaves one, and a login kept in a store removes it.

    The generation tells logins apart: it changes with every change of the token, by a
    login, a logout or another instance. A sync made for one login publishes nothing once
    another one is current, which is why the check of the generation and a publish must
    happen under one lock: every model of the instance shares the instance's data lock for
    that (see VolsnapPluginAudioProcessor).

    Every instance on the machine, in this process or another, may change the token at any
    time. So whatever reads the stored token, compares it and writes it does so under the
    machine's settings lock (SettingsFileLock), and compares with the file as it is on disk
    under that lock, never with what this instance read before.

    Threads: any. Every call takes the data lock, which also keeps the settings file whole
    while the settings watcher has it closed and read again. The settings lock is taken
    before it, never under it: another process may hold that one for up to
    SettingsFileLock::maximumWaitMs, and meanwhile every other thread of this instance (the
    message thread's reads of the models among them) goes on. The read-compare-write itself
    then runs under both, so that this instance's view of the token and its login
    generation change together with the file.

    The secret store is another process. It is asked where the call is made, the message
    thread included (the stored login read when an instance opens, a login, a logout, a
    watcher's report), but every call is bounded by a short timeout (see TokenStore): the
    host's message thread waits for a hung store at most InputLimits::maximumSecretStoreWaitMs,
    then goes on logged out or with the file, and the whole process leaves that store alone
    for a while. Bounded calls, rather than lookups moved to the sync worker, keep every
    caller's view as it is: a login is in the file when loginWithToken() returns, and
    readToken() answers at once. The store is asked outside the data lock, except when a
    sync's refused token ends the login (the caller holds it then). A value once looked up
    is remembered, so that the store is asked once per login and instance, not at every sync
    round, and never for the plain token of the file.
*/
class LoginSettings
{
public:
    /** onLoginChange: called under the data lock whenever the token changes (the bearer
        header made for the old one must not go out again). */
    LoginSettings (juce::File settingsFile, juce::CriticalSection& dataLock, std::function<void()> onLoginChange);

    /** The token stored in the settings, or empty when logged out. Moves a plain token of
        the file into the secret store, once per instance, when one answers. */
    juce::String readToken();

    /** Stores the token (a login: the newest one wins) and writes the file at once when it
        changed; nobody but the user may read the file or its folder. */
    void writeToken (const juce::String& token);

    /** Logs this instance's login out of the machine: the stored token is removed only when
        it is still the one this instance works with. A login another instance stored since
        stays (the settings watcher brings it here); this instance's login ends either way.
        False when another login was left in place. The caller holds the settings lock
        (lockMachineSettings(), taken before the data lock: a sync that finds its token
        refused decides under the data lock that the login ends). */
    bool forgetToken (const SettingsFileLock& held);

    /** Takes the machine's settings lock for this settings file (waiting for another
        holder at most SettingsFileLock::maximumWaitMs). Never under the data lock. */
    std::unique_ptr<SettingsFileLock> lockMachineSettings() const;

    /** The token in the settings file as it is on disk now: another instance may have changed
        it since this one last read it. */
    juce::String readTokenFromDisk() const;

    /** Which login this instance works with now. */
    juce::uint64 currentLogin() const;

    /** Reads the file again after a change on disk; true when the token changed, in which
        case the token is now `newToken`. */
    bool reread (juce::String& newToken);

    /** Makes the settings file's folder (owner-only) if it is missing, for the settings
        watcher to watch; returns the folder. */
    juce::File prepareFolder();

    /** The settings file itself (tests and the fuzzers close it to read it again). */
    SettingsFile& file() { return settings; }

    /** The settings file every instance on the machine shares. */
    static juce::File defaultLocation();

private:
    /** The file's say on the login: the plain token ("userToken", which wins whenever it is
        there, empty or not) and what a store gave in its place ("userTokenInStore"). */
    struct FileValues
    {
        bool hasPlain = false;
        juce::String plain, kept;

        bool isEmpty() const { return plain.isEmpty() && kept.isEmpty(); }
        bool isKept() const { return ! hasPlain && kept.isNotEmpty(); }
        bool operator== (const FileValues& other) const { return hasPlain == other.hasPlain && plain == other.plain && kept == other.kept; }
        bool operator!= (const FileValues& other) const { return ! operator== (other); }
    };

    static FileValues valuesOf (SettingsFile& file);
    static FileValues valuesOf (const std::optional<juce::StringPairArray>& read);

    /** The token for these values of the file, without asking the store (empty while a
        kept value was never looked up). Under the data lock. */
    juce::String knownToken (const FileValues& values) const;

    /** The token for these values of the file, asking the store for a kept value not looked
        up before. Not under the data lock. */
    juce::String tokenFor (const FileValues& values);

    /** Puts a plain token of the file into the secret store and out of the file. */
    void moveIntoStore (const juce::String& plainToken);

    void loginChanged();

    juce::CriticalSection& dataLock;
    const std::function<void()> onLoginChange;
    SettingsFile settings;
    juce::uint64 generation = 0;

    /** None where no store can be asked. */
    const std::unique_ptr<TokenStore> store;

    /** The kept value last looked up in the store, and the token it stood for. */
    juce::String lookedUpValue, lookedUpToken;

    bool moveIntoStoreTried = false;

    JUCE_DECLARE_NON_COPYABLE (LoginSettings)
};
