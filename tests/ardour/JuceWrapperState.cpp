#include "ardour/JuceWrapperState.h"

namespace
{
    // The marker JUCE's VST3 wrapper puts at the end of the private data it adds.
    const juce::String privateDataMarker { "JUCEPrivateData" };
}

JuceWrapperState JuceWrapperState::split (const juce::MemoryBlock& componentState)
{
    JuceWrapperState state;
    state.processorState = componentState;

    const auto markerSize = static_cast<size_t> (privateDataMarker.getNumBytesAsUTF8());
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*> (componentState.getData());

    // Layout of the tail: int64 0, private data, int64 size of the private data, marker.
    if (size < markerSize + 2 * sizeof (juce::int64)
        || juce::String (bytes + size - markerSize, markerSize) != privateDataMarker)
        return state;

    const auto privateSize = static_cast<juce::uint64> (
        juce::ByteOrder::littleEndianInt64 (bytes + size - markerSize - sizeof (juce::int64)));

    if (privateSize > size - markerSize - 2 * sizeof (juce::int64))
        return state;

    const auto processorSize = size - markerSize - 2 * sizeof (juce::int64) - static_cast<size_t> (privateSize);
    state.processorState = juce::MemoryBlock (bytes, processorSize);
    state.wrapperTail = juce::MemoryBlock (bytes + processorSize, size - processorSize);
    return state;
}

juce::MemoryBlock JuceWrapperState::join() const
{
    auto joined = processorState;
    joined.append (wrapperTail.getData(), wrapperTail.getSize());
    return joined;
}
