#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/**
    Functions posted to the message thread by every instance of the process, run in the
    order they were posted.

    While one message that runs them waits in the queue, later functions join it: many
    instances publishing one after another wake the message thread a few times instead of
    once each. The waiting message holds the batch, so the batch outlives its owner when it
    must. A batch lives no longer than the instances that share it: a plug-in's message
    manager goes with its last instance (and its queue with it), and a batch whose message
    was lost that way would never post again.
*/
class MessageBatch : public std::enable_shared_from_this<MessageBatch>
{
public:
    /** Queues the function to run on the message thread. Any thread. */
    void add (std::function<void()> function);

private:
    void runWaiting();

    juce::CriticalSection lock;
    std::vector<std::function<void()>> waiting;
    bool runPosted = false;
};
