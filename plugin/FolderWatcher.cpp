/*
 * Carries change reports from the sources' threads to the listeners. A source's callback runs
 * remember(), which merges the report into pending under pendingLock and triggers an async update;
 * handleAsyncUpdate() then empties pending and calls the listeners. folders and listeners have no
 * lock of their own, so they stay with the message thread.
 */
#include "plugin/FolderWatcher.h"

FolderWatcher::FolderWatcher (FolderEventSource::Kind kind) :
    sourceKind (kind) {}

FolderWatcher::~FolderWatcher()
{
    // The sources' threads report into pending: end them before anything else goes.
    folders.clear();
    // Comes after the sources are gone, since a late report could trigger a new update behind this
    // call.
    cancelPendingUpdate();
}

bool FolderWatcher::addFolder (const juce::File& folder)
{
    // The message thread, or a host thread that holds the message manager's lock.
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());

    if (isWatching (folder))
        return true;

    auto source = FolderEventSource::open (
        folder,
        [this, folder] (const juce::String& fileName, FolderChange change) { remember (folder, fileName, change); },
        sourceKind);

    if (source == nullptr)
        return false;

    folders.push_back ({ folder, std::move (source) });
    return true;
}

bool FolderWatcher::isWatching (const juce::File& folder) const
{
    return std::any_of (folders.begin(), folders.end(), [&] (const auto& watched) { return watched.folder == folder; });
}

void FolderWatcher::addListener (Listener* listener)
{
    listeners.add (listener);
}

void FolderWatcher::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void FolderWatcher::remember (const juce::File& folder, const juce::String& fileName, FolderChange change)
{
    const auto file = folder.getChildFile (fileName);

    {
        const juce::ScopedLock lock (pendingLock);
        // A file created and then written before delivery keeps its place in the list and ends as
        // updated.
        auto existing = std::find_if (pending.begin(), pending.end(), [&] (const auto& p) { return p.file == file; });

        if (existing != pending.end())
            existing->change = change;
        else
            pending.push_back ({ file, change });
    }

    triggerAsyncUpdate();
}

void FolderWatcher::handleAsyncUpdate()
{
    std::vector<PendingChange> changes;

    {
        const juce::ScopedLock lock (pendingLock);
        // Swapped out so that no source waits for the lock while listeners run; a report arriving
        // meanwhile goes into the emptied list and triggers another update.
        changes.swap (pending);
    }

    juce::Array<juce::File> changedFolders;

    for (const auto& [file, change] : changes)
    {
        changedFolders.addIfNotAlreadyThere (file.getParentDirectory());
        listeners.call ([&file = file, change = change] (Listener& l) { l.fileChanged (file, change); });
    }

    for (const auto& folder : changedFolders)
        listeners.call ([&folder] (Listener& l) { l.folderChanged (folder); });
}
