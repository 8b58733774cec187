#include "sync/FreedMemory.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

// Windows' heap gives blocks as large as a picture's pixels their own virtual memory, which
// it releases as soon as the block is freed: nothing is left to hand back.
void FreedMemory::giveBack() {}

#endif
