#include "plugin/SettingsWatchers.h"

SettingsWatchers::~SettingsWatchers()
{
    // Made and ended on the message thread (or a host thread that holds its lock), as the
    // watchers' notifications are.
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());
}

FolderWatcher& SettingsWatchers::watcher (FolderEventSource::Kind kind)
{
    const juce::ScopedLock scopedLock (lock);
    auto& chosen = kind == FolderEventSource::Kind::polling ? pollingWatcher : nativeWatcher;

    if (chosen == nullptr)
        chosen = std::make_unique<FolderWatcher> (kind);

    return *chosen;
}
