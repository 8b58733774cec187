#pragma once

#include <juce_events/juce_events.h>

#include <optional>

/**
    Makes the calling thread the only one touching message-thread data while it is held.

    On Linux a VST3 host calls the plug-in (constructor, destructor, state save and
    restore) from its own main thread, while JUCE's message thread is a thread inside the
    plug-in until an editor attaches to the host's run loop. The constructor and destructor
    take the message manager's lock, so they never run alongside posted refreshes, timer
    ticks or watcher notifications (the state calls never wait for it: see
    SessionStateSnapshot). On the message thread itself this does nothing.
*/
class MessageThreadAccess
{
public:
    MessageThreadAccess() { acquire(); }

    /** Takes the lock now (for an access that must start later than construction). */
    void acquire()
    {
        if (! lock.has_value() && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
            lock.emplace();
    }

    /** An access that starts empty, for members that must hold it only from some point on. */
    struct Deferred
    {};
    explicit MessageThreadAccess (Deferred) {}

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadAccess)
};
