#include "sync/IntervalTimerThread.h"

#include <algorithm>

IntervalTimerThread::Shared& IntervalTimerThread::shared()
{
    // Never destroyed: with a timer left running at the process's end (a static object that
    // still holds one), the thread runs until the process is gone, and a static Shared would
    // be freed by the exit handlers under it while it still reads its entries. Joining it
    // there instead would hang a Windows host, which runs a library's static destructors
    // under its loader lock. When the last instance has gone, no timer runs and the thread
    // has ended, so nothing of it is left when the library is unloaded.
    static Shared& instance = *new Shared();
    return instance;
}

void IntervalTimerThread::schedule (const std::shared_ptr<IntervalTimer::Handle>& handle, juce::uint64 start, std::chrono::milliseconds interval)
{
    auto& state = shared();
    const std::lock_guard<std::mutex> guard (state.lock);
    auto& entries = state.entries;
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const Entry& entry) { return entry.handle == handle; }), entries.end());
    entries.push_back ({ handle, start, interval, Clock::now() + interval });

    if (! state.thread.joinable())
    {
        const auto thisThread = ++state.runningThread;
        state.thread = std::thread ([&state, thisThread] { run (state, thisThread); });
    }

    state.changed.notify_all();
}

void IntervalTimerThread::cancel (const std::shared_ptr<IntervalTimer::Handle>& handle)
{
    auto& state = shared();
    std::thread ending;

    {
        const std::lock_guard<std::mutex> guard (state.lock);
        auto& entries = state.entries;
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const Entry& entry) { return entry.handle == handle; }), entries.end());

        if (entries.empty() && state.thread.joinable())
        {
            ++state.runningThread;
            ending = std::move (state.thread);
        }

        state.changed.notify_all();
    }

    // Joined outside the lock, which the thread needs to see that it is to end. It only ever
    // sleeps or posts, so this takes no time.
    if (ending.joinable())
        ending.join();
}

bool IntervalTimerThread::isRunning()
{
    auto& state = shared();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.thread.joinable();
}

size_t IntervalTimerThread::numTimersRunning()
{
    auto& state = shared();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.entries.size();
}

void IntervalTimerThread::run (Shared& state, juce::uint64 thisThread)
{
    // Named, so that a look at the process's threads (a debugger, the idle benchmark) tells it apart.
    juce::Thread::setCurrentThreadName ("Interval timer");
    std::unique_lock<std::mutex> guard (state.lock);

    while (thisThread == state.runningThread)
    {
        auto& entries = state.entries;
        const auto earliest = std::min_element (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.due < b.due; });

        if (earliest == entries.end())
        {
            state.changed.wait (guard);
            continue;
        }

        // A copy: while this waits, a timer started on another thread may move the entries.
        if (const auto due = earliest->due; Clock::now() < due)
        {
            state.changed.wait_until (guard, due);
            continue;
        }

        // The next call an interval after this one was due, not after it was posted: the calls
        // keep their pace however late the message thread takes them.
        earliest->due += earliest->interval;

        // After a long sleep of the whole machine: one call, then the usual pace again.
        if (earliest->due < Clock::now())
            earliest->due = Clock::now() + earliest->interval;
        juce::MessageManager::callAsync ([handle = earliest->handle, start = earliest->start] {
            if (handle->timer != nullptr)
                handle->timer->deliver (start);
        });
    }
}
