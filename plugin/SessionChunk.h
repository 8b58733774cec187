#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Reads the session chunk a host hands back: JUCE's XML-in-binary form (the marker "VC2!",
    the text's length as 32-bit little-endian, the UTF-8 XML text, a zero byte), as
    AudioProcessor::copyXmlToBinary writes it.

    The chunk may come from a project file someone sent: it is taken whole or not at all.
*/
class SessionChunk
{
public:
    /** The state tree the chunk holds, or an invalid tree when the chunk is larger than
        InputLimits allow, is cut short, is not valid UTF-8, is no XML JUCE's reader can take
        safely (see NestingCheck::xmlWithin), names a property twice in an element (in any spelling JUCE reads), holds binary
        data whose stated size is not what its text holds, or holds an element of another
        type (compared without case, as hosts and older builds may have changed the tag's
        case). */
    static juce::ValueTree read (const void* data, int sizeInBytes, const juce::Identifier& type);
};
