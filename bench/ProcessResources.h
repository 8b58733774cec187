#pragma once

#include <malloc.h>

#include <filesystem>
#include <iterator>

/** What this process holds besides its resident memory (see ResidentMemory.h), from /proc/self
    and the C library's allocator. Linux only. */
namespace ProcessResources
{
    /** The entries of a folder of /proc, whatever they are (sockets, pipes, broken links). */
    inline int numEntriesOf (const char* folder)
    {
        const std::filesystem::directory_iterator entries (folder);
        return static_cast<int> (std::distance (begin (entries), end (entries)));
    }

    /** The threads of the process. */
    inline int numThreads() { return numEntriesOf ("/proc/self/task"); }

    /** The file descriptors the process has open (files, sockets, pipes, event descriptors),
        without the one that lists them. */
    inline int numOpenFiles() { return numEntriesOf ("/proc/self/fd") - 1; }

    /** The bytes the program holds allocated through malloc, in megabytes: what its containers
        and objects take, apart from what the allocator keeps free for later (which resident
        memory counts too). */
    inline double heapInUseMegabytes()
    {
        constexpr double bytesPerMegabyte = 1024.0 * 1024.0;
        const auto info = mallinfo2();
        return static_cast<double> (info.uordblks + info.hblkhd) / bytesPerMegabyte;
    }
}
