#pragma once

#include <juce_events/juce_events.h>

#include "sync/IntervalTimer.h"

#include <chrono>
#include <memory>

/**
    A thread pool whose threads start with its first job and stop once it has been idle for a
    while.

    Every Volsnap instance in a process shares the same few pools; a session whose instances
    never ask for a kind of work (a logged-out session never runs a request the user waits
    for) then never pays for its threads. A JUCE pool's idle thread wakes twice a second to
    look for work: between the periodic syncs the threads are stopped instead, and the next
    job starts them again (which costs far less than the job).

    The pool is handed out shared: whoever uses it keeps it while it does, and a pool in use
    is never stopped. The idle check runs on the message thread (where the instances live);
    without a message thread the pool stays, as it did before it was ever idle.
*/
class LazyThreadPool : private IntervalTimer
{
public:
    /** How long a pool must have had nothing to do before its threads stop: longer than the
        pauses within a piece of work (a sync queues its follow-up jobs at once), far shorter
        than the 30 s between syncs. */
    static constexpr int idleStopMs = 2000;

    explicit LazyThreadPool (int numThreads);
    ~LazyThreadPool() override;

    /** The pool, started now if it was not running. Any thread. */
    std::shared_ptr<juce::ThreadPool> get();

    /** The pool, or null while its threads are stopped. Any thread. */
    std::shared_ptr<juce::ThreadPool> existing() const;

    int getNumThreads() const { return numThreads; }

private:
    /** Asks every thread of the pool to end, and waits until they have. */
    void endThreads (juce::ThreadPool& pool) const;

    /** How long the threads are given to end by themselves (they are idle by then). */
    static constexpr std::chrono::milliseconds endingLimit { 1000 };

    /** Stops the pool's threads when nobody used it since the last check and it has no job. */
    void timerCallback() override;

    void watchWhileRunning();

    const int numThreads;
    juce::CriticalSection lock;
    std::shared_ptr<juce::ThreadPool> pool;
    bool usedSinceCheck = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LazyThreadPool)
    JUCE_DECLARE_NON_COPYABLE (LazyThreadPool)
};
