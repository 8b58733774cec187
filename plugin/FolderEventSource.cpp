#include "plugin/FolderEventSource.h"

#include "plugin/InotifyFolderEventSource.h"

std::unique_ptr<FolderEventSource> FolderEventSource::open (const juce::File& folder, Callback callback)
{
    if (! folder.isDirectory())
        return nullptr;

   #if JUCE_LINUX
    return InotifyFolderEventSource::open (folder, std::move (callback));
   #else
    // No native source for this platform yet: the folder is simply not watched, the same
    // as a folder that does not exist.
    juce::ignoreUnused (callback);
    return nullptr;
   #endif
}
