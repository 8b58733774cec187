#pragma once

#include <juce_core/juce_core.h>

#include "model/LoginChange.h"
#include "model/SettingsFileLock.h"
#include "model/StoredLogin.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/**
    Makes the changes of the machine's login (logins, logouts, tokens moved into the secret
    store) in the background, for every Volsnap instance of the process, so that neither the
    host's message thread nor a sync ever waits for the disk (a save ends with fsync), the
    secret store (another process) or the settings lock (which another process may hold for
    as long as it likes).

    One thread, held through juce::SharedResourcePointer by every LoginSettings: made with the
    first instance, gone with the last, so that a change an instance asked for is made even
    when the instance has gone since. The changes of a file are made in order, each under the
    settings lock; the thread waits for the lock as long as another process holds it (a write
    made without it could undo that process's login), and a change waits in the queue until
    the lock is had, so that a newer change still replaces it (LoginChange::addTo).

    When the last instance goes (the host closes the session, or quits), what is still waiting
    is made before the writer goes: waiting for another holder of the lock at most
    SettingsFileLock::maximumWaitMs, then without the lock, as builds before did on every
    write. A logout the user made is never lost that way, and the host waits that long only
    when another process keeps the lock at that very moment.

    Threads: any; nothing here waits, but the destructor. The writer's own lock is taken for a
    few instructions and never while a requester's data lock is taken by the writer: calls
    under a data lock are safe, and the requesters are told of outcomes with no lock held.
*/
class LoginWriter : private juce::Thread
{
public:
    /** Hears that no change of its file is waiting or being made any more: the file holds the
        process's last word, so what the watcher reported meanwhile can be read now. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Writer thread, inside the listener's gate (no other lock held). */
        virtual void writesSettled() = 0;
    };

    LoginWriter();
    ~LoginWriter() override;

    /** Queues the change of that settings file; returns at once. */
    void add (const juce::File& settingsFile, LoginChange change);

    /** The token the changes of that file still waiting or being made leave (see
        LoginChange::tokenAfter); nothing when there are none. */
    std::optional<juce::String> pendingToken (const juce::File& settingsFile) const;

    /** Whether a change of that file is waiting or being made. */
    bool isWriting (const juce::File& settingsFile) const;

    /** The listener is told through its gate, which it closes before it goes. */
    void addListener (const juce::File& settingsFile, Listener* listener, std::shared_ptr<ProcessorGate> gate);
    void removeListener (Listener* listener);

    /** How long the last instance's going waits for the writer, at most: the settings lock,
        then a login's calls of the secret store (each bounded), with room to spare. */
    static constexpr int shutdownLimitMs = 4 * SettingsFileLock::maximumWaitMs;

private:
    struct FileQueue
    {
        explicit FileQueue (const juce::File& file) :
            stored (file) {}

        StoredLogin stored;
        std::deque<LoginChange> waiting;
        std::optional<LoginChange> inProgress;
    };

    struct Registration
    {
        juce::String path;
        Listener* listener;
        std::shared_ptr<ProcessorGate> gate;
    };

    void run() override;

    /** The queue of a file with a change waiting, or none. Under the lock. */
    FileQueue* nextQueue();

    /** The settings lock for the change about to be made; none only while shutting down past
        its bound (or where the file cannot be locked at all). */
    std::unique_ptr<SettingsFileLock> lockFor (const juce::File& settingsFile);

    void makeNext (FileQueue& queue);

    const FileQueue* queueOf (const juce::File& settingsFile) const;

    mutable std::mutex lock;
    std::map<juce::String, std::unique_ptr<FileQueue>> queues;
    std::vector<Registration> listeners;

    /** Set by the destructor: every change still waiting is made, then the thread ends. */
    std::optional<juce::uint32> shutdownDeadline;

    /** Signalled by the thread as it ends. */
    juce::WaitableEvent finished { true };

    JUCE_DECLARE_NON_COPYABLE (LoginWriter)
};
