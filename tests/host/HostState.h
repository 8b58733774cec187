#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The state of a hosted VST3 plug-in as JUCE's host keeps it: XML holding the component's
    own stream (for Volsnap, the session chunk) base64-encoded.
*/
namespace HostState
{
    /** A host state that hands the component this stream. */
    juce::MemoryBlock withComponentState (const juce::MemoryBlock& componentState);

    /** The component's stream inside a host state (empty when there is none). */
    juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState);

    /** What the host saves for the instance. */
    juce::MemoryBlock save (juce::AudioPluginInstance& instance);

    /** Restores a saved host state into the instance. */
    void load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState);
}
