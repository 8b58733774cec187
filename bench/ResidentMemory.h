/*
 * Multiplies the resident page count, the second field of statm, by the system's page size; 25,600
 * pages of 4,096 bytes give 100. A failed open or parse gives 0.
 */
#pragma once

#include <unistd.h>

#include <cstdio>

/** The resident memory of this process, in megabytes (from /proc/self/statm). */
inline double residentMegabytes()
{
    constexpr double bytesPerMegabyte = 1024.0 * 1024.0;
    long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / bytesPerMegabyte;
}
