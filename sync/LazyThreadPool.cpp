#include "sync/LazyThreadPool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
    {
        ending->removeAllJobs (true, -1);
        endThreads (*ending);
    }
}

void LazyThreadPool::endThreads (juce::ThreadPool& ending) const
{
    // JUCE's pool stops each thread with stopThread(), which looks whether the thread has
    // ended only every 2 ms: the last instance, destroyed on the host's message thread, would
    // wait that long for every thread. Instead each thread is asked to end by a job of its
    // own (a thread that has been asked takes no other job), and the pool goes once they
    // have ended, which takes microseconds.
    std::mutex mutex;
    std::condition_variable asked;
    std::vector<juce::Thread*> threads;

    for (int thread = 0; thread < numThreads; ++thread)
    {
        ending.addJob ([&] {
            auto* current = juce::Thread::getCurrentThread();
            current->signalThreadShouldExit();

            const std::lock_guard<std::mutex> guard (mutex);
            threads.push_back (current);
            asked.notify_all();
        });
    }

    const auto deadline = std::chrono::steady_clock::now() + endingLimit;
    bool allAsked = false;

    {
        std::unique_lock<std::mutex> lock (mutex);
        allAsked = asked.wait_until (lock, deadline, [&] { return threads.size() == static_cast<size_t> (numThreads); });
    }

    // None of these jobs may outlive what they were given; past the limit (a thread that
    // never took its job), the pool's own stop takes over.
    ending.removeAllJobs (true, -1);

    if (! allAsked)
        return;

    for (auto* thread : threads)
        while (thread->isThreadRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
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
    if (ending != nullptr)
        endThreads (*ending);

    ending.reset();
}
