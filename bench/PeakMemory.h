#pragma once

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

/**
    The most resident memory the process held while a function ran, above what it held
    before: the kernel's high-water mark (VmHWM), reset to the present (clear_refs) before the
    function. Large blocks are given to the system the moment they are freed (a fixed mmap
    threshold, the heap trimmed before), so that the mark counts the blocks that were alive
    at once, not what the allocator kept from earlier rounds.
*/
namespace PeakMemory
{
    inline double statusMegabytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        const std::string prefix = std::string (field) + ":";

        while (std::getline (status, line))
            if (line.compare (0, prefix.size(), prefix) == 0)
                return std::stod (line.substr (prefix.size())) / 1024.0;

        return 0.0;
    }

    /** Sends every block of a megabyte or more straight to the system and back. */
    inline void giveLargeBlocksBack()
    {
        constexpr int oneMegabyte = 1024 * 1024;
        mallopt (M_MMAP_THRESHOLD, oneMegabyte);
    }

    struct Added
    {
        double peak; ///< the most above the start while it ran
        double kept; ///< what is still held above the start once it returned
    };

    /** The resident memory (MB) the function added at its peak, and what it left held. */
    template <typename Function>
    Added addedWhile (Function&& function)
    {
        malloc_trim (0);

        if (auto* clear = std::fopen ("/proc/self/clear_refs", "w"))
        {
            std::fputs ("5", clear);
            std::fclose (clear);
        }

        const auto before = statusMegabytes ("VmRSS");
        function();
        return { statusMegabytes ("VmHWM") - before, statusMegabytes ("VmRSS") - before };
    }
}
