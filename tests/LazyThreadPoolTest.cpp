#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "sync/LazyThreadPool.h"

#include <atomic>

// A shared pool goes with the last instance, on the host's message thread: it asks its running
// jobs to end, waits for them, runs none of those still queued, and ends its threads.

namespace
{
    /** Runs until it is asked to end, as a sync whose request is cancelled. */
    class UntilAskedJob : public juce::ThreadPoolJob
    {
    public:
        UntilAskedJob (std::atomic<int>& runningToUse, std::atomic<int>& endedToUse) :
            juce::ThreadPoolJob ("Until asked"), running (runningToUse), ended (endedToUse) {}

        JobStatus runJob() override
        {
            ++running;

            while (! shouldExit())
                juce::Thread::sleep (1);

            ++ended;
            return jobHasFinished;
        }

    private:
        std::atomic<int>& running;
        std::atomic<int>& ended;
    };

} // namespace

TEST (LazyThreadPool, GoesOnceItsRunningJobsEndedRunningNoneOfThoseQueued)
{
    for (const int threads : { 1, 2, 4 })
    {
        SCOPED_TRACE (threads);
        std::atomic<int> running { 0 }, ended { 0 }, queuedRan { 0 };

        {
            LazyThreadPool pool { threads };

            for (int job = 0; job < threads; ++job)
                pool.get()->addJob (new UntilAskedJob (running, ended), true);

            ASSERT_TRUE (pumpMessagesUntil ([&] { return running == threads; }));

            pool.get()->addJob ([&] { ++queuedRan; });
        }

        EXPECT_EQ (ended, threads);
        EXPECT_EQ (queuedRan, 0);

        // The next pool starts afresh.
        LazyThreadPool next { threads };
        std::atomic<bool> ran { false };
        next.get()->addJob ([&] { ran = true; });

        EXPECT_TRUE (pumpMessagesUntil ([&] { return ran.load(); }));
    }
}
