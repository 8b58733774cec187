#include "sync/LazyThreadPool.h"

#include <utility>

LazyThreadPool::LazyThreadPool (int threads) :
    numThreads (threads)
{
    // Made here, so that get() on another thread only copies the reference.
    juce::ignoreUnused (juce::WeakReference<LazyThreadPool> (this));
}

LazyThreadPool::~LazyThreadPool()
{
    stopTimer();

    // The pool's own destructor stops its jobs; taken out of the lock first, so that a job
    // that still asks for the pool while it ends does not wait for that destructor.
    std::shared_ptr<juce::ThreadPool> ending;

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

std::shared_ptr<juce::ThreadPool> LazyThreadPool::get()
{
    bool started = false;
    std::shared_ptr<juce::ThreadPool> running;

    {
        const juce::ScopedLock scopedLock (lock);

        if (pool == nullptr)
        {
            pool = std::make_shared<juce::ThreadPool> (numThreads);
            started = true;
        }

        usedSinceCheck = true;
        running = pool;
    }

    if (started)
        watchWhileRunning();

    return running;
}

std::shared_ptr<juce::ThreadPool> LazyThreadPool::existing() const
{
    const juce::ScopedLock scopedLock (lock);
    return pool;
}

void LazyThreadPool::watchWhileRunning()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        startTimer (idleStopMs);
        return;
    }

    juce::MessageManager::callAsync ([self = juce::WeakReference<LazyThreadPool> (this)] {
        if (auto* alive = self.get())
            if (alive->existing() != nullptr)
                alive->startTimer (idleStopMs);
    });
}

void LazyThreadPool::timerCallback()
{
    std::shared_ptr<juce::ThreadPool> ending;
    bool stopped = false;

    {
        const juce::ScopedLock scopedLock (lock);

        // Only this holds the pool (every use copies it under the lock), so nothing can
        // queue a job on it once it is taken out.
        if (pool != nullptr && ! std::exchange (usedSinceCheck, false) && pool.use_count() == 1 && pool->getNumJobs() == 0)
            ending = std::move (pool);

        stopped = pool == nullptr;
    }

    // A pool started again meanwhile can only have been started from another thread, whose
    // request to watch it comes after this.
    if (stopped)
        stopTimer();

    // Its threads have nothing to do: they stop at once.
    ending.reset();
}
