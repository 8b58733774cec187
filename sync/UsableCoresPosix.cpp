/*
 * Counts the cores in the process's affinity mask on Linux and BSD; macOS answers 0, so count()
 * falls back.
 */
#include "sync/UsableCores.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD

 #include <sched.h>

int UsableCores::fromPlatform()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    return sched_getaffinity (0, sizeof (cores), &cores) == 0 ? CPU_COUNT (&cores) : 0;
}

#elif JUCE_MAC

int UsableCores::fromPlatform()
{
    return 0;
}

#endif
