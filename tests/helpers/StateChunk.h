#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Builds and takes apart the host session chunk the processor writes: "VC2!", the XML
    text's length (32-bit little-endian), the XML text, a zero byte. */
namespace StateChunk
{
    inline constexpr int headerSize = 8;

    /** A chunk with the given marker, stored length and text, ending in a zero byte. */
    inline juce::MemoryBlock make (const juce::String& xmlText,
                                   juce::uint32 storedLength,
                                   const char* marker = "VC2!")
    {
        juce::MemoryOutputStream out;
        out.write (marker, 4);
        out.writeInt (static_cast<int> (storedLength));
        out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** A well-formed chunk holding the given XML text. */
    inline juce::MemoryBlock fromXml (const juce::String& xmlText)
    {
        return make (xmlText, static_cast<juce::uint32> (xmlText.getNumBytesAsUTF8()));
    }

    /** A well-formed chunk around text given as bytes, which need not be valid UTF-8. */
    inline juce::MemoryBlock fromBytes (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** The XML text of a well-formed chunk (empty when the chunk is not one). */
    inline juce::String xmlText (const juce::MemoryBlock& chunk)
    {
        if (chunk.getSize() <= headerSize || std::memcmp (chunk.getData(), "VC2!", 4) != 0)
            return {};

        const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));
        const auto available = chunk.getSize() - headerSize;
        return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + headerSize,
                                       static_cast<int> (juce::jmin (static_cast<size_t> (length), available)));
    }

    /** The chunk's single element (null when the chunk holds none). */
    inline std::unique_ptr<juce::XmlElement> element (const juce::MemoryBlock& chunk)
    {
        return juce::parseXML (xmlText (chunk));
    }
}
