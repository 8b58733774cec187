#include "sync/FreedMemory.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX

 #include <malloc.h>

void FreedMemory::giveBack()
{
    // Keeps nothing at the top of the heaps: a picture's block is large enough that a pad
    // would hold on to most of what trimming is for.
    malloc_trim (0);
}

#elif JUCE_BSD || JUCE_MAC

void FreedMemory::giveBack() {}

#endif
