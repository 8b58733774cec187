#pragma once

#include "plugin/FolderEventSource.h"

#if JUCE_LINUX

/**
    Reports the changes of one folder through Linux's inotify.

    A thread of its own waits on the inotify descriptor and on a wake-up descriptor, so
    destruction ends the wait at once instead of polling.
*/
class InotifyFolderEventSource : public FolderEventSource, private juce::Thread
{
public:
    /** nullptr when inotify refuses the folder (it does not exist, no permission, no watches left). */
    static std::unique_ptr<InotifyFolderEventSource> open (const juce::File& folder, Callback callback);

    ~InotifyFolderEventSource() override;

    /** Reports every named event of a read from inotify, and an overflow of the kernel's
        queue as the folder updated (an empty name); false once the watch itself is gone. */
    static bool reportEvents (const char* buffer, ssize_t length, const Callback& callback);

private:
    InotifyFolderEventSource (int inotifyDescriptor, int wakeDescriptor, Callback callback);

    void run() override;

    const int inotifyDescriptor;
    const int wakeDescriptor;
    const Callback callback;

    JUCE_DECLARE_NON_COPYABLE (InotifyFolderEventSource)
};

#endif
