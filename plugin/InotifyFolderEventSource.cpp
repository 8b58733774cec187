/*
 * Waits in poll() on two descriptors: the inotify one for changes and an eventfd that ends the
 * wait. open() adds the watch before it starts the thread, so changes from then on queue in the
 * kernel until run() reads them. run() passes each batch to reportEvents(), which calls the
 * callback on this thread and returns false once the watch has ended.
 */
#include "plugin/InotifyFolderEventSource.h"

#if JUCE_LINUX

 #include <poll.h>
 #include <sys/eventfd.h>
 #include <sys/inotify.h>
 #include <unistd.h>

 #include <optional>

namespace
{
    // Whole writes (close after writing), not every single write() of a file being saved.
    constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO;

    // The watch on the folder itself has ended: nothing more will ever come.
    constexpr uint32_t watchEndedEvents = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

    constexpr int stopTimeoutMs = 2000;

    // The first matching bit decides. Other bits, such as IN_ISDIR, are ignored, so a new
    // subfolder is reported as created too.
    std::optional<FolderChange> changeOf (uint32_t mask)
    {
        if ((mask & IN_CREATE) != 0)
            return FolderChange::created;
        if ((mask & IN_DELETE) != 0)
            return FolderChange::deleted;
        if ((mask & IN_CLOSE_WRITE) != 0)
            return FolderChange::updated;
        if ((mask & IN_MOVED_FROM) != 0)
            return FolderChange::renamedOldName;
        if ((mask & IN_MOVED_TO) != 0)
            return FolderChange::renamedNewName;

        return std::nullopt;
    }
}

std::unique_ptr<InotifyFolderEventSource> InotifyFolderEventSource::open (const juce::File& folder,
                                                                          Callback callback)
{
    const int inotifyDescriptor = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (inotifyDescriptor < 0)
        return nullptr;

    if (inotify_add_watch (inotifyDescriptor, folder.getFullPathName().toRawUTF8(), watchedEvents | IN_ONLYDIR) < 0)
    {
        // No object owns the descriptors yet, so each early return closes what was opened before
        // it.
        close (inotifyDescriptor);
        return nullptr;
    }

    const int wakeDescriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (wakeDescriptor < 0)
    {
        close (inotifyDescriptor);
        return nullptr;
    }

    std::unique_ptr<InotifyFolderEventSource> source (
        new InotifyFolderEventSource (inotifyDescriptor, wakeDescriptor, std::move (callback)));
    source->startThread();
    return source;
}

InotifyFolderEventSource::InotifyFolderEventSource (int inotify, int wake, Callback callbackToUse) :
    juce::Thread ("Folder watcher"),
    inotifyDescriptor (inotify),
    wakeDescriptor (wake),
    callback (std::move (callbackToUse))
{
}

InotifyFolderEventSource::~InotifyFolderEventSource()
{
    signalThreadShouldExit();
    // An eventfd takes eight-byte values, and a non-zero one makes it readable, which wakes the
    // poll() that has no timeout.
    const uint64_t one = 1;
    juce::ignoreUnused (write (wakeDescriptor, &one, sizeof (one)));
    stopThread (stopTimeoutMs);

    // Closed after the thread has been stopped: run() uses these numbers, and the system may give
    // a closed one to another file.
    close (wakeDescriptor);
    close (inotifyDescriptor);
}

void InotifyFolderEventSource::run()
{
    // Aligned because reportEvents() reads inotify_event structures in place. The size leaves room
    // for the longest event, a 16-byte header and a name of 255 bytes with its zero.
    alignas (struct inotify_event) char buffer[4096];

    while (! threadShouldExit())
    {
        pollfd descriptors[] = { { inotifyDescriptor, POLLIN, 0 }, { wakeDescriptor, POLLIN, 0 } };

        if (poll (descriptors, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        // Tested before reading, so changes still queued when destruction begins are not reported.
        if ((descriptors[1].revents & POLLIN) != 0 || threadShouldExit())
            return;

        const auto length = read (inotifyDescriptor, buffer, sizeof (buffer));

        if (length < 0)
        {
            if (errno == EAGAIN || errno == EINTR)
                continue;

            return;
        }

        if (! reportEvents (buffer, length, callback))
            return;
    }
}

bool InotifyFolderEventSource::reportEvents (const char* buffer, ssize_t length, const Callback& callback)
{
    for (ssize_t offset = 0; offset < length;)
    {
        const auto* event = reinterpret_cast<const struct inotify_event*> (buffer + offset);
        // len includes the zeros that pad the name: a 16-byte header with len 16 moves offset on
        // by 32. Moving on first lets each continue below reach the next event.
        offset += static_cast<ssize_t> (sizeof (struct inotify_event) + event->len);

        if ((event->mask & watchEndedEvents) != 0)
            return false;

        // The kernel dropped events because more happened than its queue holds: which files
        // changed is unknown, so the folder itself is reported as updated.
        if ((event->mask & IN_Q_OVERFLOW) != 0)
        {
            callback ({}, FolderChange::updated);
            continue;
        }

        // Events without a name concern the folder itself, not one of its files.
        if (event->len == 0)
            continue;

        if (const auto change = changeOf (event->mask))
            callback (juce::String::fromUTF8 (event->name), *change);
    }

    return true;
}

#endif
