#include "plugin/FolderEventSource.h"

#include "plugin/DirectoryChangesFolderEventSource.h"
#include "plugin/InotifyFolderEventSource.h"
#include "plugin/PollingFolderEventSource.h"

std::unique_ptr<FolderEventSource> FolderEventSource::open (const juce::File& folder, Callback callback, Kind kind)
{
    if (! folder.isDirectory())
        return nullptr;

#if JUCE_LINUX
    if (kind == Kind::native)
        if (auto source = InotifyFolderEventSource::open (folder, callback))
            return source;
#elif JUCE_WINDOWS
    if (kind == Kind::native)
        if (auto source = DirectoryChangesFolderEventSource::open (folder, callback))
            return source;
#else
    juce::ignoreUnused (kind);
#endif

    // No native source on this platform, or it refused the folder (inotify may have run out
    // of watches, a network share may not report changes): logins must still reach the
    // other instances.
    return PollingFolderEventSource::open (folder, std::move (callback));
}
