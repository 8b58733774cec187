#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** What happened to one file of a watched folder. */
enum class FolderChange
{
    created,
    deleted,
    updated,
    renamedOldName,
    renamedNewName
};

/**
    The platform's way of learning that files of one folder changed.

    A source reports each change, by file name, on a thread of its own; FolderWatcher
    gathers the reports and hands them to the message thread. A platform with a native
    source of its own slots in through open(); every other one polls.
*/
class FolderEventSource
{
public:
    /** Called on the source's own thread with the changed file's name inside the folder;
        an empty name, with FolderChange::updated, when the platform lost count of which
        files changed (their records overflowed). */
    using Callback = std::function<void (const juce::String& fileName, FolderChange change)>;

    enum class Kind
    {
        native, ///< the platform's own notifications where there are any, polling elsewhere
        polling ///< polling everywhere
    };

    virtual ~FolderEventSource() = default;

    /** Starts watching a folder that exists now; nullptr when the folder does not exist.
        The callback is never called after the source is destroyed. */
    static std::unique_ptr<FolderEventSource> open (const juce::File& folder, Callback callback, Kind kind = Kind::native);
};
