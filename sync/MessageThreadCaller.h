#pragma once

#include <juce_events/juce_events.h>

#include "sync/MessageBatch.h"

#include <functional>
#include <memory>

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
    /** batch: where posted functions wait, shared with the other callers of the process. */
    explicit MessageThreadCaller (std::shared_ptr<MessageBatch> batchToUse) :
        batch (std::move (batchToUse)) {}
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
        batch->add ([stillAlive = alive, function = std::move (function)] {
            if (*stillAlive)
                function();
        });
    }

private:
    const std::shared_ptr<MessageBatch> batch;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (MessageThreadCaller)
};
