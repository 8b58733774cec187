#include "ui/AsyncWorker.h"

AsyncWorker::AsyncWorker (Completion completion)
    : juce::Thread ("Async Worker"), onComplete (std::move (completion))
{
}

AsyncWorker::~AsyncWorker()
{
    messageThread.cancel();
    stopThread (stopTimeoutMs);
}

void AsyncWorker::setTask (Task newTask, std::function<void()> argument)
{
    // The thread reads the task while it runs: replace it only once the thread is done.
    stopThread (stopTimeoutMs);

    ++taskNumber;
    task = [newTask = std::move (newTask), argument = std::move (argument)] { return newTask (argument); };
}

void AsyncWorker::run()
{
    if (! task)
        return;

    // Gives up, rather than waiting for the message thread, once this thread is told to stop.
    const juce::MessageManagerLock lock (this);

    if (! lock.lockWasGained())
        return;

    auto result = task();

    messageThread.post ([this, result, runTaskNumber = taskNumber]
                        {
                            if (runTaskNumber == taskNumber && onComplete)
                                onComplete (result);
                        });
}
