/*
 * Converts between raw bytes and text in caller-supplied buffers, three bytes to four characters
 * at a time, with a shorter last group for one or two leftover bytes. Both directions pass through
 * a little-endian number of up to 24 bits; decoding uses a table built at compile time from the
 * encoding one. Neither direction checks buffer sizes, so the caller must size the text with
 * charactersFor().
 */
#include "plugin/MemoryBlockText.h"

#include <array>

namespace
{
    constexpr const char* encodingTable = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    constexpr int bitsPerCharacter = 6;
    constexpr juce::uint32 characterMask = 63;
    constexpr int bytesPerGroup = 3;
    constexpr int charactersPerGroup = 4;
    constexpr signed char refused = -1;

    /** JUCE's reader maps every character from '+' to 'z' through its table (those outside
        ".A-Za-z0-9+" to 0) and skips the others, which would shift every group behind them:
        a chunk holding one is left to JUCE's own reader. */
    constexpr std::array<signed char, 256> makeDecodingTable()
    {
        std::array<signed char, 256> table {};

        for (auto& entry : table)
            entry = refused;

        for (int c = '+'; c <= 'z'; ++c)
            table[static_cast<size_t> (c)] = 0;

        // Must follow the zero fill, which would otherwise wipe these values; a character's value
        // is its position in the encoding table, so '.' is 0 and 'A' is 1.
        for (int i = 0; encodingTable[i] != 0; ++i)
            table[static_cast<unsigned char> (encodingTable[i])] = static_cast<signed char> (i);

        // '<' lies between '+' and 'z', so the zero fill had let it in.
        table[static_cast<size_t> ('<')] = refused;
        return table;
    }

    constexpr auto decodingTable = makeDecodingTable();

    juce::uint32 groupOf (const unsigned char* bytes, size_t count) noexcept
    {
        juce::uint32 group = 0;

        for (size_t i = 0; i < count; ++i)
            group |= static_cast<juce::uint32> (bytes[i]) << (8 * i);

        return group;
    }
}

void MemoryBlockText::encode (const void* bytes, size_t numBytes, char* destination) noexcept
{
    const auto* source = static_cast<const unsigned char*> (bytes);
    const auto wholeGroups = numBytes / bytesPerGroup;

    for (size_t g = 0; g < wholeGroups; ++g, source += bytesPerGroup, destination += charactersPerGroup)
    {
        // The lowest six bits come out first: bytes 1, 2, 3 make 0x030201, whose values 1, 8, 48,
        // 0 are written as "AHv.".
        const auto group = groupOf (source, bytesPerGroup);

        for (int c = 0; c < charactersPerGroup; ++c)
            destination[c] = encodingTable[(group >> (c * bitsPerCharacter)) & characterMask];
    }

    // The last bytes' bits, padded with zero bits, as JUCE reads bits beyond the end.
    const auto rest = numBytes % bytesPerGroup;
    const auto group = groupOf (source, rest);

    // One leftover byte takes two characters, two take three, and none takes none.
    for (size_t c = 0; c < charactersFor (rest); ++c)
        destination[c] = encodingTable[(group >> (c * bitsPerCharacter)) & characterMask];
}

bool MemoryBlockText::decode (const char* characters, void* destination, size_t numBytes) noexcept
{
    const auto* source = reinterpret_cast<const unsigned char*> (characters);
    auto* target = static_cast<unsigned char*> (destination);

    const auto decodeGroup = [&source] (size_t numCharacters, juce::uint32& group) {
        group = 0;
        // Table values are 0 to 63 except the refused -1, whose sign bit survives every OR: one
        // test after the loop catches a refusal anywhere in the group.
        int failed = 0;

        for (size_t c = 0; c < numCharacters; ++c)
        {
            const auto value = decodingTable[source[c]];
            failed |= value;
            group |= static_cast<juce::uint32> (static_cast<unsigned char> (value)) << (c * bitsPerCharacter);
        }

        source += numCharacters;
        return failed >= 0;
    };

    const auto wholeGroups = numBytes / bytesPerGroup;
    juce::uint32 group = 0;

    for (size_t g = 0; g < wholeGroups; ++g, target += bytesPerGroup)
    {
        if (! decodeGroup (charactersPerGroup, group))
            return false;

        target[0] = static_cast<unsigned char> (group);
        target[1] = static_cast<unsigned char> (group >> 8);
        target[2] = static_cast<unsigned char> (group >> 16);
    }

    // Bits of the last character beyond the last byte are dropped, as JUCE drops them.
    const auto rest = numBytes % bytesPerGroup;

    // With no leftover bytes this reads no characters and succeeds.
    if (! decodeGroup (charactersFor (rest), group))
        return false;

    for (size_t i = 0; i < rest; ++i)
        target[i] = static_cast<unsigned char> (group >> (8 * i));

    return true;
}
