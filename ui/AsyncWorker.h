#pragma once

#include <juce_events/juce_events.h>

#include <functional>

#include "plugin/MessageThreadCaller.h"

/**
    A one-shot worker thread that runs its task while holding the message-thread lock,
    then hands the task's result to the message thread.

    Holding the lock lets the task change components and the processor's documents
    directly, at the price of blocking the user interface while it runs: keep tasks short
    and give their network requests a short time-out.

    Each startThread() runs the stored task once. A task is never run when the lock could
    not be taken because the thread is being stopped. A posted result is dropped when the
    worker has been destroyed, or its task replaced, before the message thread reaches it.

    setTask() and the destructor belong to the message thread.
*/
class AsyncWorker : public juce::Thread
{
public:
    using Task = std::function<juce::var (std::function<void()>)>;
    using Completion = std::function<void (juce::var)>;

    explicit AsyncWorker (Completion onComplete);
    ~AsyncWorker() override;

    /** Stores task(argument) as the work of the next runs, replacing any earlier task.
        A run of the earlier task still going is stopped first, and its result is dropped. */
    void setTask (Task task, std::function<void()> argument);

    /** How long the worker waits for a run of its own to end before it is stopped by force. */
    static constexpr int stopTimeoutMs = 500;

private:
    void run() override;

    std::function<juce::var()> task;
    Completion onComplete;

    /** Counts setTask() calls: a posted result only counts while its task is still the current one.
        Only written while the thread is not running, so run() may read it without a lock. */
    juce::uint64 taskNumber = 0;

    MessageThreadCaller messageThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncWorker)
};
