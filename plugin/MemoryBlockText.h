#pragma once

#include <juce_core/juce_core.h>

/**
    JUCE's text form of binary data (juce::MemoryBlock::toBase64Encoding): the byte count in
    decimal, a '.', then the bytes as a little-endian stream of 6-bit groups, each one of the
    characters ".A-Za-z0-9+". The session chunk holds the picture archive in it.

    Encoding and decoding work on raw buffers, so that a chunk of hundreds of megabytes is
    written and read where it lies, with no String of it in between. Decoding takes what
    juce::MemoryBlock::fromBase64Encoding takes from characters JUCE writes, and gives the
    same bytes.
*/
struct MemoryBlockText
{
    /** The number of characters the bytes take after the '.'. */
    static constexpr size_t charactersFor (size_t numBytes) { return (numBytes * 8 + 5) / 6; }

    /** Writes the characters for the bytes (charactersFor (numBytes) of them, no count, no '.'). */
    static void encode (const void* bytes, size_t numBytes, char* destination) noexcept;

    /** Fills `destination` with numBytes bytes from charactersFor (numBytes) characters; false
        (the destination then holding anything) when one of them is no character of the range
        JUCE's reader decodes ('+' to 'z'), or is '<', which no XML attribute holds. */
    static bool decode (const char* characters, void* destination, size_t numBytes) noexcept;
};
