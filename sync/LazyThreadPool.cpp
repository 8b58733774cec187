#include "sync/LazyThreadPool.h"

LazyThreadPool::LazyThreadPool (int threads) :
    numThreads (threads) {}

LazyThreadPool::~LazyThreadPool()
{
    // The pool's own destructor stops its jobs; taken out of the lock first, so that a job
    // that still asks for the pool while it ends does not wait for that destructor.
    std::unique_ptr<juce::ThreadPool> ending;

    {
        const juce::ScopedLock scopedLock (lock);
        ending = std::move (pool);
    }

    // JUCE's own destructor gives a running job 5 s and then each thread 0.5 s before it
    // kills the thread, and a thread killed inside a wait ends the host. Every job here ends
    // soon after it is asked to (its request's cancellation returns at once), so it is
    // waited for as long as it takes instead: the pool's threads are then idle and stop at once.
    if (ending != nullptr)
        ending->removeAllJobs (true, -1);
}

juce::ThreadPool& LazyThreadPool::get()
{
    const juce::ScopedLock scopedLock (lock);

    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (numThreads);

    return *pool;
}

juce::ThreadPool* LazyThreadPool::existing() const
{
    const juce::ScopedLock scopedLock (lock);
    return pool.get();
}
