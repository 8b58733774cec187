#pragma once

#include <juce_core/juce_core.h>

/**
    Where a saved Ardour session keeps the state of its one Volsnap instance, down to the
    bytes the processor's getStateInformation wrote: each plug-in format wraps them in
    layers of its own, and Ardour stores each format differently.
*/
class SavedProcessorState
{
public:
    virtual ~SavedProcessorState() = default;

    /** The processor's bytes as the saved session holds them, or a failure that says
        which layer is missing or broken. */
    virtual juce::Result read (juce::MemoryBlock& processorState) const = 0;

    /** Replaces the processor's bytes in the saved session, as Volsnap would have saved
        them, leaving every other byte of it alone. */
    virtual juce::Result write (const juce::MemoryBlock& processorState) = 0;
};
