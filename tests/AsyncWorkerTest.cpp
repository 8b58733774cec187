/*
 * Runs an AsyncWorker against the test's own thread, which is the message thread. A worker is
 * built with a completion callback, given a task and its argument, and started; the task runs on
 * the worker thread under the message lock and its result comes back as a message. Neither step
 * can happen unless the test dispatches messages, hence the pumping between start and check. The
 * lambdas write to an Outcome by reference, so it is declared before the worker and destroyed
 * after it.
 */
#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "ui/AsyncWorker.h"

#include <atomic>
#include <memory>

namespace
{
    /** What the worker did, seen from the message thread. */
    struct Outcome
    {
        // Atomic because the task writes these two on the worker thread, while the plain members
        // below are written by the completion callback.
        std::atomic<int> taskRuns { 0 };
        std::atomic<bool> ranUnderMessageLock { false };
        std::vector<juce::var> completions;
        bool completedOnMessageThread = true;
    };

    std::unique_ptr<AsyncWorker> makeWorker (Outcome& outcome)
    {
        return std::make_unique<AsyncWorker> ([&outcome] (juce::var result)
                                              {
                                                  // The &= makes one call on a wrong thread stick,
                                                  // even if later ones are right.
                                                  outcome.completedOnMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
                                                  outcome.completions.push_back (result);
                                              });
    }

    /** A task that records its run and answers with the run's number. */
    void giveCountingTask (AsyncWorker& worker, Outcome& outcome, std::function<void()> argument = [] {})
    {
        worker.setTask ([&outcome] (std::function<void()> inner)
                        {
                            outcome.ranUnderMessageLock = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
                            inner();
                            return juce::var (++outcome.taskRuns);
                        },
                        std::move (argument));
    }
}

TEST (AsyncWorkerTest, RunsTheTaskUnderTheMessageLockAndHandsTheResultToTheMessageThread)
{
    Outcome outcome;
    auto worker = makeWorker (outcome);
    EXPECT_EQ (worker->getThreadName(), "Async Worker");

    bool argumentCalled = false;
    giveCountingTask (*worker, outcome, [&argumentCalled] { argumentCalled = true; });

    worker->startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return outcome.completions.size() == 1; }));
    EXPECT_TRUE (argumentCalled);
    EXPECT_TRUE (outcome.ranUnderMessageLock);
    EXPECT_TRUE (outcome.completedOnMessageThread);
    EXPECT_EQ (outcome.completions[0], juce::var (1));

    // Started again once its run has ended, it runs the stored task again.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! worker->isThreadRunning(); }));
    // The completion can arrive while the thread is still ending, and startThread does nothing on
    // a running thread; without the wait above, the second run could be lost.
    worker->startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return outcome.completions.size() == 2; }));
    EXPECT_EQ (outcome.completions[1], juce::var (2));
}

TEST (AsyncWorkerTest, WithoutATaskARunDoesNothing)
{
    Outcome outcome;
    auto worker = makeWorker (outcome);

    worker->startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! worker->isThreadRunning(); }));
    // Dispatches a little longer, so that a completion posted by mistake would arrive before the
    // check.
    pumpMessagesFor (50);

    EXPECT_TRUE (outcome.completions.empty());
}

TEST (AsyncWorkerTest, AWorkerStoppedBeforeItGainsTheMessageLockNeverRunsItsTask)
{
    Outcome outcome;
    auto worker = makeWorker (outcome);
    giveCountingTask (*worker, outcome);

    // This thread is the message thread and does not dispatch here, so the worker cannot
    // gain the lock until it is told to stop.
    worker->startThread();
    // stopThread asks the thread to exit and then blocks up to the timeout, dispatching nothing
    // meanwhile.
    worker->stopThread (AsyncWorker::stopTimeoutMs);
    EXPECT_FALSE (worker->isThreadRunning());

    pumpMessagesFor (50);
    EXPECT_EQ (outcome.taskRuns, 0);
    EXPECT_TRUE (outcome.completions.empty());
}

TEST (AsyncWorkerTest, AResultPostedBeforeTheWorkerIsGoneOrItsTaskReplacedIsDropped)
{
    struct Case
    {
        const char* name;
        // Takes the unique_ptr by reference so that a case can destroy the worker the loop owns.
        void (*interrupt) (std::unique_ptr<AsyncWorker>&, Outcome&);
    };

    const Case cases[] {
        { "worker destroyed", [] (std::unique_ptr<AsyncWorker>& worker, Outcome&) { worker.reset(); } },
        { "task replaced", [] (std::unique_ptr<AsyncWorker>& worker, Outcome& outcome) { giveCountingTask (*worker, outcome); } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        Outcome outcome;
        auto worker = makeWorker (outcome);
        bool interrupted = false;

        // Posted from inside the task, so it reaches the message thread before the result does.
        giveCountingTask (*worker,
                          outcome,
                          [&]
                          {
                              juce::MessageManager::callAsync ([&]
                                                               {
                                                                   testCase.interrupt (worker, outcome);
                                                                   interrupted = true;
                                                               });
                          });

        worker->startThread();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return interrupted; }));
        // The interruption comes before the result's turn in the queue; only further dispatching
        // gives the result a chance to be delivered wrongly.
        pumpMessagesFor (50);

        // The count of 1 shows that the task did produce a result, and that setting the
        // replacement task didn't start it.
        EXPECT_EQ (outcome.taskRuns, 1);
        EXPECT_TRUE (outcome.completions.empty());
    }
}
