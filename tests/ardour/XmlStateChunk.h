#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Reads JUCE's XML state chunk strictly: the bytes "VC2!", the text's length as a
    32-bit little-endian number, the XML text, one zero byte, and nothing after it.
    (JUCE's own reader is lenient by design; a host check wants to see any damage.)
*/
class XmlStateChunk
{
public:
    /** The chunk's element, or nullptr with the reason in problem. */
    static std::unique_ptr<juce::XmlElement> read (const juce::MemoryBlock& chunk, juce::String& problem);
};
