#include "plugin/InotifyFolderEventSource.h"

#include "plugin/InotifyDescriptors.h"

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

    constexpr const char* threadName = "Folder watcher";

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
    const int inotifyDescriptor = InotifyDescriptors::take();

    if (inotifyDescriptor < 0)
        return nullptr;

    const int watch = inotify_add_watch (inotifyDescriptor, folder.getFullPathName().toRawUTF8(), watchedEvents | IN_ONLYDIR);

    if (watch < 0)
    {
        InotifyDescriptors::giveBack (inotifyDescriptor);
        return nullptr;
    }

    const int wakeDescriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (wakeDescriptor < 0)
    {
        inotify_rm_watch (inotifyDescriptor, watch);
        InotifyDescriptors::giveBack (inotifyDescriptor);
        return nullptr;
    }

    std::unique_ptr<InotifyFolderEventSource> source (
        new InotifyFolderEventSource (inotifyDescriptor, watch, wakeDescriptor, std::move (callback)));
    source->thread = std::thread ([raw = source.get()] { raw->run(); });
    return source;
}

InotifyFolderEventSource::InotifyFolderEventSource (int inotify, int watchToRemove, int wake, Callback callbackToUse) :
    inotifyDescriptor (inotify),
    watch (watchToRemove),
    wakeDescriptor (wake),
    callback (std::move (callbackToUse))
{
}

InotifyFolderEventSource::~InotifyFolderEventSource()
{
    const uint64_t one = 1;
    juce::ignoreUnused (write (wakeDescriptor, &one, sizeof (one)));

    // The thread only waits in poll(), which the wake-up descriptor ends, or reports a change.
    if (thread.joinable())
        thread.join();

    close (wakeDescriptor);

    // Removing the watch does not wait for the kernel, as closing the descriptor would: the
    // descriptor is kept for the next source. A watch that ended by itself is gone already.
    inotify_rm_watch (inotifyDescriptor, watch);
    InotifyDescriptors::giveBack (inotifyDescriptor);
}

void InotifyFolderEventSource::run()
{
    juce::Thread::setCurrentThreadName (threadName);
    alignas (struct inotify_event) char buffer[4096];

    for (;;)
    {
        pollfd descriptors[] = { { inotifyDescriptor, POLLIN, 0 }, { wakeDescriptor, POLLIN, 0 } };

        if (poll (descriptors, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        if ((descriptors[1].revents & POLLIN) != 0)
            return;

        const auto length = read (inotifyDescriptor, buffer, sizeof (buffer));

        if (length < 0)
        {
            if (errno == EAGAIN || errno == EINTR)
                continue;

            return;
        }

        if (! reportEvents (buffer, length, watch, callback))
            return;
    }
}

bool InotifyFolderEventSource::reportEvents (const char* buffer, ssize_t length, int watch, const Callback& callback)
{
    for (ssize_t offset = 0; offset < length;)
    {
        const auto* event = reinterpret_cast<const struct inotify_event*> (buffer + offset);
        offset += static_cast<ssize_t> (sizeof (struct inotify_event) + event->len);

        // A reused descriptor may still carry what its former watch left (its removal among
        // it); an overflow belongs to no watch (-1) and concerns this one too.
        if (event->wd != watch && (event->mask & IN_Q_OVERFLOW) == 0)
            continue;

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
