#pragma once

#include "plugin/FolderWatcher.h"

#include <memory>

/**
    The watchers of the settings folder that every Volsnap instance in a process shares, one
    of each kind at most.

    Held through juce::SharedResourcePointer: made with the first instance, gone with the last.
*/
class SettingsWatchers
{
public:
    SettingsWatchers() = default;
    ~SettingsWatchers();

    /** The watcher of that kind, made at the first call. Any thread; the watcher itself is
        used on the message thread. */
    FolderWatcher& watcher (FolderEventSource::Kind kind);

private:
    juce::CriticalSection lock;
    std::unique_ptr<FolderWatcher> nativeWatcher, pollingWatcher;

    JUCE_DECLARE_NON_COPYABLE (SettingsWatchers)
};
