#pragma once

#include <juce_core/juce_core.h>

#include "sync/LazyThreadPool.h"

class ProcessorGate;
class ProcessorJob;

/**
    One instance's share of a pool that every instance in the process uses.

    It answers as if the pool were the instance's own: it counts, names and removes only the
    jobs made for this instance (recognised by the instance's gate), so removing them never
    waits for another instance's work. The pool deletes each job when it has finished.
*/
class InstanceJobs
{
public:
    InstanceJobs (LazyThreadPool& pool, const ProcessorGate& owner);

    /** Queues a job made for the owner; the pool deletes it when it has finished. Any thread. */
    void addJob (ProcessorJob* job);

    /** The owner's jobs, queued or running. Any thread. */
    int getNumJobs() const;

    /** The names of the owner's jobs, or of only those running now. Any thread. */
    juce::StringArray getNamesOfAllJobs (bool onlyRunning) const;

    /** Whether one of the owner's jobs of that name is queued, or running and not asked to
        stop (a stopped one may still be running, but will not deliver). Any thread. */
    bool isPending (const juce::String& jobName) const;

    /** As juce::ThreadPool::removeAllJobs, for the owner's jobs (those of them the selector
        picks, when there is one). Any thread. */
    bool removeAllJobs (bool interruptRunningJobs, int timeOutMs, juce::ThreadPool::JobSelector* selector = nullptr);

    /** The threads of the shared pool. */
    int getNumThreads() const { return pool.getNumThreads(); }

private:
    /** Calls the function with each of the owner's jobs, under the pool's lock (so that none
        can finish and be deleted meanwhile). */
    void forEachJob (const std::function<void (const juce::ThreadPoolJob&)>& function) const;

    bool isOwned (juce::ThreadPoolJob* job) const;

    LazyThreadPool& pool;
    const ProcessorGate& owner;

    JUCE_DECLARE_NON_COPYABLE (InstanceJobs)
};
