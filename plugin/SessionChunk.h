#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/**
    Reads the session chunk a host hands back: JUCE's XML-in-binary form (the marker "VC2!",
    the text's length as 32-bit little-endian, the UTF-8 XML text, a zero byte), as
    AudioProcessor::copyXmlToBinary writes it.

    The chunk may come from a project file someone sent: it is taken whole or not at all.
    A chunk as JUCE's writer (and SessionChunkWriter) makes it is read in one pass, its
    archive decoded where it lies (PlainChunkReader); any other form JUCE can read goes
    through JUCE's reader (JuceChunkReader). Both give the same tree for every chunk the
    first takes, and both refuse the same chunks.
*/
class SessionChunk
{
public:
    /** The state tree the chunk holds, or an invalid tree when the chunk is refused (see
        JuceChunkReader::read for what is refused). */
    static juce::ValueTree read (const void* data, int sizeInBytes, const juce::Identifier& type);

    /** The tree JUCE's reader makes of the chunk, after the same checks: what read() must
        give for every chunk, for the fuzzer and the tests to hold it against. */
    static juce::ValueTree readThroughJuce (const void* data, int sizeInBytes, const juce::Identifier& type);

private:
    struct Text
    {
        const char* start;
        int length;
    };

    /** The chunk's XML text; nothing when the chunk is beyond the bounds, has no marker or
        is cut short. */
    static std::optional<Text> textOf (const void* data, int sizeInBytes);
};
