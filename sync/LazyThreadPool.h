#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

/**
    A thread pool whose threads start with its first job.

    Every Volsnap instance in a process shares the same few pools; a session whose instances
    never ask for a kind of work (a logged-out session never runs a request the user waits
    for) then never pays for its threads.
*/
class LazyThreadPool
{
public:
    explicit LazyThreadPool (int numThreads);
    ~LazyThreadPool();

    /** The pool, started now if it was not yet. Any thread. */
    juce::ThreadPool& get();

    /** The pool, or null while nobody has needed it. Any thread. */
    juce::ThreadPool* existing() const;

    int getNumThreads() const { return numThreads; }

private:
    /** Asks every thread of the pool to end, and waits until they have. */
    void endThreads (juce::ThreadPool& pool) const;

    /** How long the threads are given to end by themselves (they are idle by then). */
    static constexpr std::chrono::milliseconds endingLimit { 1000 };

    const int numThreads;
    juce::CriticalSection lock;
    std::unique_ptr<juce::ThreadPool> pool;

    JUCE_DECLARE_NON_COPYABLE (LazyThreadPool)
};
