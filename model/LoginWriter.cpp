#include "model/LoginWriter.h"

#include "model/PrivateSettingsFile.h"
#include "model/SettingsFileLock.h"

#include <algorithm>
#include <thread>

namespace
{
    /** How long one look for the settings lock lasts before the writer sees whether it must
        stop waiting (the host is closing the last instance). */
    constexpr int lockWaitSliceMs = 100;
}

LoginWriter::LoginWriter() :
    juce::Thread ("Login writer")
{
    startThread();
}

LoginWriter::~LoginWriter()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        shutdownDeadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (SettingsFileLock::maximumWaitMs);
    }

    notify();

    // JUCE's stopThread() looks whether the thread has ended only every 2 ms, and the last
    // instance goes on the host's message thread: the thread is waited for here instead
    // (it ends microseconds after it has made what was waiting), and stopThread() then only
    // confirms it, or takes over past the limit.
    const auto limit = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (shutdownLimitMs);
    finished.wait (shutdownLimitMs);

    while (isThreadRunning() && juce::Time::getMillisecondCounter() < limit)
        std::this_thread::yield();

    stopThread (shutdownLimitMs);
}

void LoginWriter::add (const juce::File& settingsFile, LoginChange change)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& queue = queues[settingsFile.getFullPathName()];

        if (queue == nullptr)
            queue = std::make_unique<FileQueue> (settingsFile);

        std::move (change).addTo (queue->waiting);
    }

    notify();
}

const LoginWriter::FileQueue* LoginWriter::queueOf (const juce::File& settingsFile) const
{
    const auto found = queues.find (settingsFile.getFullPathName());
    return found != queues.end() ? found->second.get() : nullptr;
}

std::optional<juce::String> LoginWriter::pendingToken (const juce::File& settingsFile) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto* queue = queueOf (settingsFile);

    if (queue == nullptr)
        return std::nullopt;

    // The newest change that decides the token.
    for (auto change = queue->waiting.rbegin(); change != queue->waiting.rend(); ++change)
        if (const auto token = change->tokenAfter())
            return token;

    return queue->inProgress.has_value() ? queue->inProgress->tokenAfter() : std::nullopt;
}

bool LoginWriter::isWriting (const juce::File& settingsFile) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto* queue = queueOf (settingsFile);
    return queue != nullptr && (queue->inProgress.has_value() || ! queue->waiting.empty());
}

void LoginWriter::addListener (const juce::File& settingsFile, Listener* listener, std::shared_ptr<ProcessorGate> gate)
{
    const std::lock_guard<std::mutex> guard (lock);
    listeners.push_back ({ settingsFile.getFullPathName(), listener, std::move (gate) });
}

void LoginWriter::removeListener (Listener* listener)
{
    const std::lock_guard<std::mutex> guard (lock);
    listeners.erase (std::remove_if (listeners.begin(), listeners.end(), [listener] (const Registration& r) { return r.listener == listener; }),
                     listeners.end());
}

LoginWriter::FileQueue* LoginWriter::nextQueue()
{
    for (auto& [path, queue] : queues)
        if (! queue->waiting.empty())
            return queue.get();

    return nullptr;
}

void LoginWriter::run()
{
    for (;;)
    {
        FileQueue* queue = nullptr;

        {
            const std::lock_guard<std::mutex> guard (lock);
            queue = nextQueue();

            if (queue == nullptr && shutdownDeadline.has_value())
            {
                finished.signal();
                return;
            }
        }

        if (queue == nullptr)
        {
            wait (-1);
            continue;
        }

        makeNext (*queue);
    }
}

std::unique_ptr<SettingsFileLock> LoginWriter::lockFor (const juce::File& settingsFile)
{
    // The lock file lies in the settings folder, which must exist first (owner-only: the
    // file will hold a secret).
    PrivateSettingsFile::prepareFolder (settingsFile);

    for (;;)
    {
        auto machineLock = std::make_unique<SettingsFileLock> (settingsFile, lockWaitSliceMs);

        if (machineLock->isHeld() || ! machineLock->wasHeldElsewhere())
            return machineLock;

        const std::lock_guard<std::mutex> guard (lock);

        if (shutdownDeadline.has_value() && juce::Time::getMillisecondCounter() >= *shutdownDeadline)
            return machineLock;
    }
}

void LoginWriter::makeNext (FileQueue& queue)
{
    // The change is taken from the queue only once the lock is had: until then a newer one
    // may still replace it.
    auto machineLock = lockFor (queue.stored.getFile());
    LoginChange change;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (queue.waiting.empty())
            return;

        change = std::move (queue.waiting.front());
        queue.waiting.pop_front();
        queue.inProgress = change;
    }

    juce::StringPairArray written;
    const auto after = queue.stored.make (change, written);
    machineLock.reset();

    if (change.requesterGate != nullptr && change.requester != nullptr)
        change.requesterGate->ifOpen ([&] { change.requester->changeWritten (change, written, after); });

    std::vector<Registration> toTell;

    {
        const std::lock_guard<std::mutex> guard (lock);
        queue.inProgress.reset();

        if (queue.waiting.empty())
            for (const auto& registration : listeners)
                if (registration.path == queue.stored.getFile().getFullPathName())
                    toTell.push_back (registration);
    }

    for (const auto& registration : toTell)
        registration.gate->ifOpen ([&] { registration.listener->writesSettled(); });
}
