#pragma once

#include <juce_events/juce_events.h>

#include "plugin/FolderEventSource.h"

#include <vector>

/**
    Tells its listeners, on the message thread, which files of the watched folders changed.

    Changes that pile up before the message thread gets to them are merged: each changed
    file is reported once, with its latest change. A folder is watched as it exists when it
    is added; a folder that does not exist then is never watched (nothing retries later).
*/
class FolderWatcher : private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Once for each delivery that concerned files of this folder. */
        virtual void folderChanged (const juce::File& folder) { juce::ignoreUnused (folder); }

        /** Once for each changed file. */
        virtual void fileChanged (const juce::File& file, FolderChange change) = 0;
    };

    /** kind: which source watches the folders; tests choose polling to try it on any platform. */
    explicit FolderWatcher (FolderEventSource::Kind kind = FolderEventSource::Kind::native);
    ~FolderWatcher() override;

    /** Starts watching a folder; false when it does not exist or cannot be watched. Message thread. */
    bool addFolder (const juce::File& folder);

    /** True when the folder is being watched. Message thread. */
    bool isWatching (const juce::File& folder) const;

    /** Adding a listener twice has no further effect. Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    struct WatchedFolder
    {
        juce::File folder;
        std::unique_ptr<FolderEventSource> source;
    };

    struct PendingChange
    {
        juce::File file;
        FolderChange change;
    };

    void remember (const juce::File& folder, const juce::String& fileName, FolderChange change);
    void handleAsyncUpdate() override;

    const FolderEventSource::Kind sourceKind;
    std::vector<WatchedFolder> folders;
    juce::ListenerList<Listener> listeners;

    juce::CriticalSection pendingLock;
    std::vector<PendingChange> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderWatcher)
};
