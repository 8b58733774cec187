#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "helpers/PictureServiceTest.h"
#include "sync/IntervalTimer.h"
#include "sync/IntervalTimerThread.h"
#include "sync/LazyThreadPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// With nothing changing, nothing of ours wakes the process more often than it must: the
// periodic sync sleeps on a thread that wakes only when a call is due, and the pools' threads
// stop once they have had nothing to do for a while.

namespace
{
    /** Longer than a pool waits, idle, before its threads stop (two checks of its idle timer). */
    constexpr int poolIdleLimitMs = LazyThreadPool::idleStopMs * 10;

    class CountingTimer : public IntervalTimer
    {
    public:
        void timerCallback() override
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            ++calls;
        }

        int calls = 0;
    };

    /** A job that runs the function on the pool's thread. */
    class FunctionJob : public juce::ThreadPoolJob
    {
    public:
        explicit FunctionJob (std::function<void()> toRun) :
            juce::ThreadPoolJob ("Function"), function (std::move (toRun)) {}

        JobStatus runJob() override
        {
            function();
            return jobHasFinished;
        }

    private:
        std::function<void()> function;
    };

    void runOn (LazyThreadPool& pool, std::atomic<int>& runs)
    {
        pool.get()->addJob (new FunctionJob ([&] { ++runs; }), true);
    }
}

TEST (IntervalTimer, CallsOnTheMessageThreadUntilStoppedAndItsThreadRunsOnlyMeanwhile)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int intervalMs = 20;

    {
        CountingTimer timer;
        EXPECT_FALSE (IntervalTimerThread::isRunning());

        timer.startTimer (intervalMs);
        EXPECT_TRUE (timer.isTimerRunning());
        EXPECT_EQ (timer.getTimerInterval(), intervalMs);
        EXPECT_TRUE (IntervalTimerThread::isRunning());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return timer.calls >= 3; }));

        // A call already posted when it stops is dropped with the rest.
        timer.stopTimer();
        const auto calls = timer.calls;
        EXPECT_FALSE (IntervalTimerThread::isRunning());
        pumpMessagesFor (intervalMs * 5);
        EXPECT_EQ (timer.calls, calls);

        // Started again, and destroyed while running: nothing is left behind.
        timer.startTimer (intervalMs);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return timer.calls > calls; }));
    }

    EXPECT_FALSE (IntervalTimerThread::isRunning());
    pumpMessagesFor (intervalMs * 5);
}

TEST (IntervalTimer, EachOfSeveralTimersKeepsItsOwnPace)
{
    juce::ScopedJuceInitialiser_GUI juce;
    CountingTimer fast, slow;
    fast.startTimer (10);
    slow.startTimer (60000);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return fast.calls >= 5; }));
    EXPECT_EQ (slow.calls, 0);

    fast.stopTimer();
    EXPECT_TRUE (IntervalTimerThread::isRunning()) << "the slow timer still runs";
    slow.stopTimer();
    EXPECT_FALSE (IntervalTimerThread::isRunning());
}

TEST (IntervalTimer, TimersStartedAndStoppedWhileItsThreadWaitsLeaveItsWaitIntact)
{
    // The thread waits for the earliest call while others start and stop timers: their list
    // grows and shrinks meanwhile (a fault here shows under the sanitizers).
    juce::ScopedJuceInitialiser_GUI juce;
    CountingTimer earliest;
    earliest.startTimer (20);
    std::vector<std::unique_ptr<CountingTimer>> others;
    constexpr int numOthers = 64;

    for (int i = 0; i < numOthers; ++i)
    {
        others.push_back (std::make_unique<CountingTimer>());
        others.back()->startTimer (60000 + i);
        pumpMessagesFor (1);
    }

    EXPECT_EQ (IntervalTimerThread::numTimersRunning(), static_cast<size_t> (numOthers + 1));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return earliest.calls >= 3; }));

    others.clear();
    EXPECT_EQ (IntervalTimerThread::numTimersRunning(), 1u);
    earliest.stopTimer();
    EXPECT_FALSE (IntervalTimerThread::isRunning());
}

TEST (LazyThreadPool, StopsItsThreadsOnceIdleAndStartsThemAgainForTheNextJob)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LazyThreadPool pool (2);
    std::atomic<int> runs { 0 };
    EXPECT_EQ (pool.existing(), nullptr);

    runOn (pool, runs);
    EXPECT_NE (pool.existing(), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return runs == 1; }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return pool.existing() == nullptr; }, poolIdleLimitMs)) << "the idle pool's threads still run";

    runOn (pool, runs);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return runs == 2; }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return pool.existing() == nullptr; }, poolIdleLimitMs));
}

TEST (LazyThreadPool, APoolInUseIsNotStopped)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LazyThreadPool pool (1);
    std::atomic<int> runs { 0 };
    std::atomic<bool> release { false };

    // A job that runs long past the idle time, and a holder of the pool without a job.
    pool.get()->addJob (new FunctionJob ([&] {
                            while (! release)
                                juce::Thread::sleep (5);
                        }),
                        true);
    pumpMessagesFor (LazyThreadPool::idleStopMs * 3);
    EXPECT_NE (pool.existing(), nullptr) << "stopped with a job running";

    release = true;
    auto held = pool.existing();
    ASSERT_NE (held, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return held->getNumJobs() == 0; }));
    pumpMessagesFor (LazyThreadPool::idleStopMs * 3);
    EXPECT_NE (pool.existing(), nullptr) << "stopped while someone holds it";

    held.reset();
    runOn (pool, runs);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return runs == 1 && pool.existing() == nullptr; }, poolIdleLimitMs));
}

//==============================================================================
using IdleInstanceTest = PictureServiceTest;

TEST_F (IdleInstanceTest, ABoundInstanceWithItsEditorClosedKeepsOnlyItsPeriodicSync)
{
    setTrack (itemsOf ({ pictureItem ("a", 1, addPicture ("a"), "About a") }));
    bind();
    refreshPicturesAndWait (processor);
    ASSERT_EQ (processor.numPicturesWithImage(), 1);

    // Once the work is done, the pools' threads stop; the sync's timer sleeps until its round.
    EXPECT_TRUE (pumpMessagesUntil (
        [&] {
            auto& shared = *processor.sharedWork;
            return hasNoBackgroundWork (processor) && shared.syncPool.existing() == nullptr
                   && shared.picturePool.existing() == nullptr && shared.requestPool.existing() == nullptr;
        },
        poolIdleLimitMs))
        << "a pool's threads still run with nothing to do";

    EXPECT_TRUE (processor.scheduler.isTimerRunning());
    EXPECT_EQ (processor.scheduler.getTimerInterval(), SyncScheduler::syncIntervalMs);
    EXPECT_EQ (IntervalTimerThread::numTimersRunning(), 1u) << "no timer but the sync's";

    // New work starts the threads it needs again.
    setTrack (itemsOf ({ pictureItem ("a", 1, addPicture ("a"), "About a"), pictureItem ("b", 2, addPicture ("b"), "About b") }));
    refreshPicturesAndWait (processor);
    EXPECT_EQ (processor.numPicturesWithImage(), 2);
}
