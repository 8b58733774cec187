#include "plugin/FolderPollingThread.h"

namespace
{
    constexpr int stopTimeoutMs = 2000;
}

struct FolderPollingThread::Shared
{
    juce::CriticalSection lock;
    juce::Array<Client*> clients;
    std::unique_ptr<FolderPollingThread> thread;
};

FolderPollingThread::Shared& FolderPollingThread::shared()
{
    static Shared instance;
    return instance;
}

FolderPollingThread::FolderPollingThread() :
    juce::Thread ("Folder polling") {}

FolderPollingThread::~FolderPollingThread()
{
    signalThreadShouldExit();
    notify();
    stopThread (stopTimeoutMs);
}

void FolderPollingThread::add (Client& client)
{
    auto& state = shared();
    const juce::ScopedLock lock (state.lock);
    state.clients.addIfNotAlreadyThere (&client);

    if (state.thread == nullptr)
    {
        state.thread.reset (new FolderPollingThread());
        state.thread->startThread();
    }
}

void FolderPollingThread::remove (Client& client)
{
    auto& state = shared();
    std::unique_ptr<FolderPollingThread> stopping;

    {
        const juce::ScopedLock lock (state.lock);
        state.clients.removeFirstMatchingValue (&client);

        if (state.clients.isEmpty())
            stopping = std::move (state.thread);
    }

    // Stopped outside the lock: its last round of polls may be waiting for it.
    stopping.reset();
}

bool FolderPollingThread::isRunning()
{
    auto& state = shared();
    const juce::ScopedLock lock (state.lock);
    return state.thread != nullptr;
}

void FolderPollingThread::run()
{
    auto& state = shared();

    while (! threadShouldExit())
    {
        wait (intervalMs);

        if (threadShouldExit())
            return;

        // Under the lock, so that remove() returns only once no poll of its client runs.
        const juce::ScopedLock lock (state.lock);

        // Nothing may leave this thread: an exception would end the host. A poll that
        // failed is tried again the next time round.
        for (auto* client : state.clients)
        {
            try
            {
                client->poll();
            }
            catch (...)
            {
            }
        }
    }
}
