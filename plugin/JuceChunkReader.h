#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Reads a session chunk through JUCE's own XML reader (juce::parseXML, then
    juce::ValueTree::fromXml), once the text has passed every check that makes that reader
    safe. It takes every form of XML JUCE can read that the checks let through; SessionChunk
    leaves to it only what its one-pass reader (PlainChunkReader) does not take.
*/
class JuceChunkReader
{
public:
    /** The state tree a chunk's XML text holds (its bytes within the chunk, up to the
        stored length, the chunk's end or a zero byte), or an invalid tree when the text is
        not valid UTF-8, is no XML JUCE's reader can take
        safely (see NestingCheck::xmlWithin), names a property twice in an element (in any spelling JUCE reads), holds binary
        data whose stated size is not what its text holds, or holds an element of another
        type (compared without case, as hosts and older builds may have changed the tag's
        case). */
    static juce::ValueTree read (const char* text, int length, const juce::Identifier& type);
};
