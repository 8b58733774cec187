#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/**
    Runs work on the message thread on behalf of an owner that may be gone by then.

    call() runs the function at once when it is made on the message thread, and posts
    it otherwise. A posted function is dropped when the caller has been destroyed (or
    cancelled) before the message thread reaches it: the flag that decides is only ever
    read and written on the message thread, so no lock is needed.
*/
class MessageThreadCaller
{
public:
    MessageThreadCaller() = default;
    ~MessageThreadCaller() { cancel(); }

    /** Drops every function still waiting. Message thread only. */
    void cancel() { *alive = false; }

    /** Runs the function now on the message thread (or on a thread holding the message
        manager's lock), or posts it from any other thread. */
    void call (std::function<void()> function)
    {
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        {
            function();
            return;
        }

        post (std::move (function));
    }

    /** Always posts, also from the message thread. */
    void post (std::function<void()> function)
    {
        batch().add ([stillAlive = alive, function = std::move (function)]
                     {
                         if (*stillAlive)
                             function();
                     });
    }

private:
    /** The functions posted by every caller of the process, in the order they were posted.
        While one message that runs them waits in the queue, later functions join it: many
        instances publishing one after another wake the message thread a few times instead
        of once each. */
    class Batch
    {
    public:
        void add (std::function<void()> function)
        {
            const juce::ScopedLock scopedLock (lock);
            waiting.push_back (std::move (function));

            if (! runPosted)
                runPosted = juce::MessageManager::callAsync ([this] { runWaiting(); });
        }

    private:
        void runWaiting()
        {
            std::vector<std::function<void()>> functions;

            {
                const juce::ScopedLock scopedLock (lock);
                functions.swap (waiting);
                runPosted = false;
            }

            for (auto& function : functions)
                function();
        }

        juce::CriticalSection lock;
        std::vector<std::function<void()>> waiting;
        bool runPosted = false;
    };

    static Batch& batch()
    {
        static Batch instance;
        return instance;
    }

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (MessageThreadCaller)
};
