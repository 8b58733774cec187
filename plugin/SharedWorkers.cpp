#include "plugin/SharedWorkers.h"

SharedWorkers::SharedWorkers() = default;

SharedWorkers::~SharedWorkers()
{
    // Made and ended on the message thread (or a host thread that holds its lock), as the
    // watchers' notifications are.
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());
}

FolderWatcher& SharedWorkers::settingsWatcher (FolderEventSource::Kind kind)
{
    const juce::ScopedLock lock (watchersLock);
    auto& watcher = kind == FolderEventSource::Kind::polling ? pollingWatcher : nativeWatcher;

    if (watcher == nullptr)
        watcher = std::make_unique<FolderWatcher> (kind);

    return *watcher;
}
