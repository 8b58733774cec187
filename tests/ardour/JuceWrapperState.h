#pragma once

#include <juce_core/juce_core.h>

/**
    The component state JUCE's VST3 wrapper hands the host: the processor's own state
    (what getStateInformation wrote), followed by the wrapper's private data (its
    bypass switch) and a marker at the very end. On a load the wrapper cuts that tail
    off again and gives the processor back exactly its own bytes.
*/
class JuceWrapperState
{
public:
    /** Splits the component state the way the wrapper does on a load. */
    static JuceWrapperState split (const juce::MemoryBlock& componentState);

    /** The component state: the processor's bytes, then the wrapper's tail. */
    juce::MemoryBlock join() const;

    juce::MemoryBlock processorState;

    /** Empty when the state carries no private data of the wrapper. */
    juce::MemoryBlock wrapperTail;
};
