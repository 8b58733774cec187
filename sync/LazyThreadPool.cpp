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
