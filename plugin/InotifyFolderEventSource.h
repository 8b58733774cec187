#pragma once

#include "plugin/FolderEventSource.h"

#include <thread>

#if JUCE_LINUX

/**
    Reports the changes of one folder through Linux's inotify.

    A thread of its own waits on the inotify descriptor and on a wake-up descriptor, so
    destruction ends the wait at once instead of polling. Destruction is on the host's message
    thread when the last instance goes, so it waits for nothing it need not: the thread is a
    std::thread, joined as soon as it ends (juce::Thread::stopThread looks every 2 ms), and the
    inotify descriptor is the process's (InotifyDescriptors), as closing one waits for the kernel.
*/
class InotifyFolderEventSource : public FolderEventSource
{
public:
    /** nullptr when inotify refuses the folder (it does not exist, no permission, no watches left). */
    static std::unique_ptr<InotifyFolderEventSource> open (const juce::File& folder, Callback callback);

    ~InotifyFolderEventSource() override;

    /** Reports every named event of that watch in a read from inotify, and an overflow of the
        kernel's queue as the folder updated (an empty name); false once the watch itself is
        gone. Events of other watches (a former source's, on the same descriptor) are left out. */
    static bool reportEvents (const char* buffer, ssize_t length, int watch, const Callback& callback);

private:
    InotifyFolderEventSource (int inotifyDescriptor, int watch, int wakeDescriptor, Callback callback);

    void run();

    const int inotifyDescriptor;
    const int watch;
    const int wakeDescriptor;
    const Callback callback;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (InotifyFolderEventSource)
};

#endif
