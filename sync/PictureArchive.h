#pragma once

#include <juce_core/juce_core.h>

#include <map>

/**
    The byte layouts in which a track's pictures travel inside the host's session.

    Three blocks make up the archive:
    - the gallery order: for each id, its UTF-8 byte count as a 4-byte signed
      little-endian integer followed by the bytes, no separator;
    - the picture files and the descriptions: for each id in code-point order, the id,
      a zero byte, the value text, a zero byte.

    Decoding never trusts the block: whatever it cannot read is dropped, the rest is kept.
*/
class PictureArchive
{
public:
    using TextTable = std::map<juce::String, juce::String>;

    /** The gallery order as length-prefixed ids. No ids give an empty block. */
    static juce::MemoryBlock encodeOrder (const juce::StringArray& ids);

    /** A table as zero-terminated id and value pairs, in the table's (code-point) order. */
    static juce::MemoryBlock encodeTable (const TextTable& table);

    /** The bytes one pair takes in an encoded table. */
    static juce::int64 encodedSize (const juce::String& id, const juce::String& value);

    /** The entries of the table whose encoding fits in maximumBytes: taken in the gallery's
        order (then the rest in the table's order), each that still fits, so that the first
        pictures of the gallery are the ones kept. */
    static TextTable fitting (const TextTable& table, const juce::StringArray& order, juce::int64 maximumBytes);

    /** Reads length-prefixed ids from the start. A length that is negative or runs past
        the end ends the list; an id that is not valid UTF-8 is left out. */
    static juce::StringArray decodeOrder (const juce::MemoryBlock& block);

    /** Reads zero-terminated id and value pairs until the bytes run out (the end of the
        block also ends a text). A later pair with the same id replaces an earlier one;
        a pair that is not valid UTF-8 is left out. */
    static TextTable decodeTable (const juce::MemoryBlock& block);
};
