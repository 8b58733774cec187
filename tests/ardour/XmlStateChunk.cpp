/*
 * Checks the size and marker, then the length and the closing zero, and only then hands the text
 * between to JUCE's XML parser. The first check that fails ends the read with nullptr and a reason
 * in problem.
 */
#include "ardour/XmlStateChunk.h"

namespace
{
    const juce::String marker{"VC2!"};
    constexpr size_t headerSize = 8;
    constexpr size_t lengthOffset = 4;
} // namespace

std::unique_ptr<juce::XmlElement> XmlStateChunk::read (const juce::MemoryBlock& chunk, juce::String& problem)
{
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto size = chunk.getSize();

    if (size < headerSize + 1 || juce::String (bytes, marker.length()) != marker)
    {
        problem = "the state does not start with \"" + marker + "\" (" + juce::String (size) + " bytes: "
                  + juce::String::toHexString (bytes, static_cast<int> (juce::jmin (size, headerSize))) + ")";
        return nullptr;
    }

    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + lengthOffset));

    // Ten bytes of text need a chunk of 8 + 10 + 1 = 19 bytes. The size comparison must stay ahead
    // of the last test: it proves that bytes[18] lies inside the chunk.
    if (length == 0 || headerSize + length + 1 != size || bytes[headerSize + length] != 0)
    {
        problem = "the XML chunk's length " + juce::String (length) + " does not match its " + juce::String (size)
                  + " bytes with a closing zero byte";
        return nullptr;
    }

    const auto text = juce::String::fromUTF8 (bytes + headerSize, static_cast<int> (length));
    auto element = juce::parseXML (text);

    if (element == nullptr)
        problem = "the chunk's XML does not parse: " + text;

    return element;
}
