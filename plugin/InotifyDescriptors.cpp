/*
 * Keeps a mutex-guarded stack of idle inotify descriptors for the process: take() pops the one
 * given back last or opens a new one, and giveBack() pushes it, or closes it when the stack is
 * full.
 */
#include "plugin/InotifyDescriptors.h"

#if JUCE_LINUX

 #include <sys/inotify.h>
 #include <unistd.h>

namespace
{
    /** Drops what the descriptor's former watches left to read: changes nobody listened to,
        and the notice of each watch's removal. */
    void drain (int descriptor)
    {
        alignas (struct inotify_event) char buffer[4096];

        // The descriptor is non-blocking, so read() fails once the queue is empty and ends the
        // loop.
        while (read (descriptor, buffer, sizeof (buffer)) > 0)
        {
        }
    }
}

InotifyDescriptors& InotifyDescriptors::ofProcess()
{
    static InotifyDescriptors descriptors;
    return descriptors;
}

InotifyDescriptors::~InotifyDescriptors()
{
    for (const auto descriptor : kept)
        close (descriptor);
}

int InotifyDescriptors::take()
{
    auto& process = ofProcess();
    int descriptor = -1;

    {
        const std::lock_guard<std::mutex> guard (process.lock);

        if (! process.kept.empty())
        {
            descriptor = process.kept.back();
            process.kept.pop_back();
        }
    }

    if (descriptor < 0)
        return inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    // Already popped, the descriptor belongs to this caller alone, so draining needs no lock.
    drain (descriptor);
    return descriptor;
}

void InotifyDescriptors::giveBack (int descriptor)
{
    auto& process = ofProcess();

    {
        const std::lock_guard<std::mutex> guard (process.lock);

        if (process.kept.size() < maximumKept)
        {
            process.kept.push_back (descriptor);
            return;
        }
    }

    // Outside the lock, so the kernel's wait holds up no other thread.
    close (descriptor);
}

#endif
