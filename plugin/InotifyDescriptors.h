#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX

 #include <mutex>
 #include <vector>

/**
    The process's inotify descriptors that no folder source uses now, kept open for the next.

    Closing an inotify descriptor waits in the kernel until its watches are gone for good
    (10 to 25 ms measured), and the settings folder's watcher goes with the last instance, on
    the host's message thread: every instance of a plug-in scanner, each the last one while it
    lives, waited that long to be destroyed. A source that ends removes its watch instead (which
    does not wait) and gives its descriptor back; kept descriptors are closed when the library
    is unloaded or the process ends.
*/
class InotifyDescriptors
{
public:
    /** An open, non-blocking descriptor with no watch and nothing left to read; -1 when inotify
        refuses one. Any thread. */
    static int take();

    /** Takes back a descriptor whose watches were removed. Any thread. */
    static void giveBack (int descriptor);

private:
    InotifyDescriptors() = default;
    ~InotifyDescriptors();

    static InotifyDescriptors& ofProcess();

    /** A process rarely watches more than one folder natively at once (the settings folder);
        beyond these, a descriptor given back is closed. */
    static constexpr size_t maximumKept = 4;

    std::mutex lock;
    std::vector<int> kept;
};

#endif
