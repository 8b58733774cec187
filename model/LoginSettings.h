#pragma once

#include <juce_core/juce_core.h>

#include "model/LoginChange.h"
#include "model/LoginFileValues.h"
#include "model/LoginWriter.h"
#include "model/SettingsFile.h"
#include "model/TokenStore.h"

#include <functional>
#include <memory>
#include <optional>

/**
    The machine's login as this instance sees it: the token kept through the settings file
    that every instance on the machine shares, and the login generation.

    Where the platform's secret store answers (TokenStore), the token is kept there and the
    file holds "userTokenInStore": the protected token (Windows) or a marker that is new with
    every login (Linux). Every login and logout still changes the file, so every instance
    hears of it through its settings watcher and then asks the store. Where no store answers,
    the token is "userToken" in the owner-only file, as older builds keep it; such a token
    still logs in, and moves into the store as soon as one answers (LoginFileValues).

    The generation tells logins apart: it changes with every change of the token, by a
    login, a logout or another instance. A sync made for one login publishes nothing once
    another one is current, which is why the check of the generation and a publish must
    happen under one lock: every model of the instance shares the instance's data lock for
    that (see VolsnapPluginAudioProcessor).

    Every change of the stored login is made in the background by the process's LoginWriter,
    under the machine's settings lock (another instance, in this process or another, may
    change the token at any time): the caller never waits for the disk, the secret store or
    another process. So:
    - a logout ends this instance's login at once (the generation changes, the token reads
      empty); the file follows when the lock is had. A login another instance stored
      meanwhile stays, and the settings watcher (or the writer's word that it is done) brings
      it here.
    - a login is this instance's the moment it is in the file: the writer then changes the
      generation and tells onLoginStored, which starts the syncs.
    - an instance made while a change is on its way sees the token it leaves.
    - while changes of the file are on their way, a report of the watcher is read only once
      they are done (onWritesSettled): until then the file does not hold the process's word.

    Threads: any. Every call takes the data lock, which also keeps the settings file whole
    while the settings watcher has it closed and read again. The secret store is still asked
    where a kept value is read (an instance opening, a watcher's report), bounded by a short
    timeout (see TokenStore), outside the data lock; a value once looked up is remembered,
    so the store is asked once per login and instance.
*/
class LoginSettings : private LoginChange::Requester,
                      private LoginWriter::Listener
{
public:
    /** onLoginChange: called under the data lock whenever the token changes (the bearer
        header made for the old one must not go out again).
        onLoginStored: a login this instance asked for is in the file now.
        onWritesSettled: no change of the file is on its way any more.
        Both on the writer's thread, with no lock of the instance's held: they only post. */
    LoginSettings (juce::File settingsFile,
                   juce::CriticalSection& dataLock,
                   std::function<void()> onLoginChange,
                   std::function<void (const juce::String&)> onLoginStored = nullptr,
                   std::function<void()> onWritesSettled = nullptr);
    ~LoginSettings() override;

    /** The token this instance works with, or empty when logged out. Moves a plain token of
        the file into the secret store (in the background), once per instance, when one
        answers. */
    juce::String readToken();

    /** Stores the token (a login: the newest one wins), in the background; the login is this
        instance's once it is in the file (onLoginStored). Nobody but the user may read the
        file or its folder. */
    void writeToken (const juce::String& token);

    /** Logs this instance's login out of the machine: at once here, in the background in the
        file. The stored token is removed only when it is still one this instance worked with
        (or asked for); a login another instance stored since stays. */
    void endLogin();

    /** The token in the settings file as it is on disk now: another instance may have changed
        it since this one last read it. */
    juce::String readTokenFromDisk() const;

    /** Which login this instance works with now. */
    juce::uint64 currentLogin() const;

    /** Reads the file again after a change on disk; true when the token changed, in which
        case the token is now `newToken`. Nothing is read while changes of the file are on
        their way (onWritesSettled follows). */
    bool reread (juce::String& newToken);

    /** Whether a change of the settings file (this instance's or another's in the process)
        is still on its way. */
    bool isWriting() const;

    /** From now on the writer tells this instance nothing: the owner calls it before what the
        callbacks reach goes. Waits for a call of the writer in progress. */
    void stopHearingWrites();

    /** Makes the settings file's folder (owner-only) if it is missing, for the settings
        watcher to watch; returns the folder. */
    juce::File prepareFolder();

    /** The settings file itself (tests and the fuzzers close it to read it again). */
    SettingsFile& file() { return settings; }

    /** The settings file every instance on the machine shares. */
    static juce::File defaultLocation();

private:
    /** The token for these values of the file, without asking the store (empty while a
        kept value was never looked up). Under the data lock. */
    juce::String knownToken (const LoginFileValues& values) const;

    /** The token this instance works with, without asking the store. Under the data lock. */
    juce::String viewToken();

    /** The token for these values of the file, asking the store for a kept value not looked
        up before. Not under the data lock. */
    juce::String tokenFor (const LoginFileValues& values);

    /** A change this instance asks the writer for. */
    LoginChange newChange (LoginChange::Kind kind, const juce::String& token);

    void loginChanged();

    // LoginChange::Requester, LoginWriter::Listener
    void changeWritten (const LoginChange& change, const juce::StringPairArray& file, const LoginFileValues& values) override;
    void writesSettled() override;

    juce::CriticalSection& dataLock;
    const std::function<void()> onLoginChange;
    const std::function<void (const juce::String&)> onLoginStored;
    const std::function<void()> onWritesSettled;
    SettingsFile settings;
    juce::uint64 generation = 0;

    /** None where no store can be asked. */
    const std::unique_ptr<TokenStore> store;

    /** The kept value last looked up in the store, and the token it stood for. */
    juce::String lookedUpValue, lookedUpToken;

    bool moveIntoStoreTried = false;

    /** The token this instance works with while the file does not hold it yet: its own
        logout, or what the process's changes on their way leave for an instance made
        meanwhile. None once the file has been read again. */
    std::optional<juce::String> assumedToken;

    /** The logins this instance asked for that the file does not hold yet. */
    juce::StringArray loginsOnTheirWay;

    /** This instance's latest change (LoginChange::serial). */
    juce::uint64 latestChange = 0;

    juce::SharedResourcePointer<LoginWriter> writer;
    const std::shared_ptr<ProcessorGate> writerGate = std::make_shared<ProcessorGate>();

    JUCE_DECLARE_NON_COPYABLE (LoginSettings)
};
