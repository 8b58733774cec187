#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/**
    The VST3 preset layout in which Ardour saves a VST3 plug-in's state: a header with
    the plug-in's class id, the data chunks one after the other, then a list naming each
    chunk ("Comp" for the component's state, "Cont" for the edit controller's) with its
    offset and size.
*/
class Vst3PresetData
{
public:
    struct Chunk
    {
        juce::String id;
        juce::MemoryBlock data;
    };

    /** Reads the layout; nothing when the bytes do not follow it. */
    static std::optional<Vst3PresetData> parse (const juce::MemoryBlock& bytes);

    /** Writes the layout, chunks in their order. */
    juce::MemoryBlock write() const;

    /** The chunk with that id, or nullptr. */
    Chunk* find (const juce::String& id);

    juce::String classId;
    std::vector<Chunk> chunks;
};
