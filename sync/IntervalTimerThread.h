#pragma once

#include "sync/IntervalTimer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/**
    The one thread of this process that serves every IntervalTimer: it sleeps until the
    earliest call is due, posts it to the message thread and sleeps again.

    It runs only while a timer runs: the first one started starts it and the last one stopped
    ends it, so nothing of it is left once the instances have stopped their timers.
*/
class IntervalTimerThread
{
public:
    using Clock = std::chrono::steady_clock;

    /** Calls the handle's timer every interval from now on, in place of what it had. Any thread. */
    static void schedule (const std::shared_ptr<IntervalTimer::Handle>& handle, juce::uint64 start, std::chrono::milliseconds interval);

    /** No further call for the handle's timer. Any thread but this one's. */
    static void cancel (const std::shared_ptr<IntervalTimer::Handle>& handle);

    /** Whether the thread runs, which it does exactly while timers run; for tests. */
    static bool isRunning();

    /** How many timers it serves now; for tests. */
    static size_t numTimersRunning();

private:
    struct Entry
    {
        std::shared_ptr<IntervalTimer::Handle> handle;
        juce::uint64 start = 0;
        std::chrono::milliseconds interval {};
        Clock::time_point due;
    };

    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<Entry> entries;
        std::thread thread;

        /** Which thread is to run: a thread whose number is not this one ends. */
        juce::uint64 runningThread = 0;
    };

    static Shared& shared();
    static void run (Shared& state, juce::uint64 thisThread);
};
