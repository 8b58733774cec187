/*
 * Counts the set bits of the process's affinity mask, or answers 0 when Windows refuses the query,
 * so that count() falls back.
 */
#include "sync/UsableCores.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

 #include <bitset>
 #include <windows.h>

int UsableCores::fromPlatform()
{
    DWORD_PTR process = 0, system = 0;

    if (! GetProcessAffinityMask (GetCurrentProcess(), &process, &system))
        return 0;

    return static_cast<int> (std::bitset<sizeof (DWORD_PTR) * 8> (process).count());
}

#endif
