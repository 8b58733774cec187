/*
 * Converts between the bytes of a VST3 preset and a class id with a list of chunks. Parsing goes
 * from the header to the list at the end, and from each list entry back to its data. Writing
 * stores the chunks back to back and computes every offset afresh, so a chunk's data may change
 * size between the two.
 */
#include "ardour/Vst3PresetData.h"

namespace
{
    constexpr int idSize = 4;
    constexpr int classIdSize = 32;
    // 4 + 4 + 32 + 8 = 48 bytes: id, version, class id and the offset of the list.
    constexpr int headerSize = idSize + 4 + classIdSize + 8;
    constexpr int listEntrySize = idSize + 8 + 8;
    constexpr int formatVersion = 1;
    const char* const headerId = "VST3";
    const char* const listId = "List";

    juce::String readId (const juce::MemoryBlock& bytes, size_t offset, int size)
    {
        return juce::String (static_cast<const char*> (bytes.getData()) + offset, static_cast<size_t> (size));
    }

    // Copies exactly size bytes whatever the string's length, so the id must hold at least that
    // many.
    void writeId (juce::MemoryOutputStream& out, const juce::String& id, int size)
    {
        out.write (id.toRawUTF8(), static_cast<size_t> (size));
    }
}

std::optional<Vst3PresetData> Vst3PresetData::parse (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() < static_cast<size_t> (headerSize) || readId (bytes, 0, idSize) != headerId)
        return std::nullopt;

    // The stream reads the caller's block in place, without a copy; its integers are
    // little-endian.
    juce::MemoryInputStream in (bytes, false);
    in.setPosition (idSize + 4);

    Vst3PresetData preset;
    preset.classId = readId (bytes, idSize + 4, classIdSize);
    in.setPosition (idSize + 4 + classIdSize);
    const auto listOffset = in.readInt64();

    // The list cannot start inside the header, and its id and entry count (8 bytes) must still fit
    // in the data.
    if (listOffset < headerSize || listOffset + idSize + 4 > static_cast<juce::int64> (bytes.getSize())
        || readId (bytes, static_cast<size_t> (listOffset), idSize) != listId)
        return std::nullopt;

    in.setPosition (listOffset + idSize);
    const auto count = in.readInt();

    // The count is widened to 64 bits before the multiplication, so a huge value cannot wrap
    // around in int and pass.
    if (count < 0
        || listOffset + idSize + 4 + static_cast<juce::int64> (count) * listEntrySize
               > static_cast<juce::int64> (bytes.getSize()))
        return std::nullopt;

    for (int index = 0; index < count; ++index)
    {
        // For a list at 168 the entries start at 176 and 196, each an id, an offset and a size.
        const auto entry = listOffset + idSize + 4 + static_cast<juce::int64> (index) * listEntrySize;
        in.setPosition (entry + idSize);
        const auto offset = in.readInt64();
        const auto size = in.readInt64();

        // Chunk data lies before the list, so a chunk reaching past the list's start means a
        // broken layout.
        if (offset < 0 || size < 0 || offset + size > listOffset)
            return std::nullopt;

        preset.chunks.push_back (
            { readId (bytes, static_cast<size_t> (entry), idSize),
              juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + offset, static_cast<size_t> (size)) });
    }

    return preset;
}

juce::MemoryBlock Vst3PresetData::write() const
{
    // The header precedes the data but needs the list's position, so the sizes are summed first:
    // chunks of 100 and 20 bytes put the list at 48 + 120 = 168, with chunk offsets 48 and 148.
    juce::int64 listOffset = headerSize;

    for (const auto& chunk : chunks)
        listOffset += static_cast<juce::int64> (chunk.data.getSize());

    juce::MemoryOutputStream out;
    writeId (out, headerId, idSize);
    out.writeInt (formatVersion);
    // Padding gives writeId its full 32 characters even when the class id is shorter.
    writeId (out, classId.paddedRight (' ', classIdSize), classIdSize);
    out.writeInt64 (listOffset);

    for (const auto& chunk : chunks)
        out << chunk.data;

    writeId (out, listId, idSize);
    out.writeInt (static_cast<int> (chunks.size()));
    juce::int64 offset = headerSize;

    for (const auto& chunk : chunks)
    {
        writeId (out, chunk.id, idSize);
        out.writeInt64 (offset);
        out.writeInt64 (static_cast<juce::int64> (chunk.data.getSize()));
        offset += static_cast<juce::int64> (chunk.data.getSize());
    }

    return out.getMemoryBlock();
}

// The first match wins. The pointer leads into the chunks vector, so it lets callers edit the data
// in place but does not survive a reallocation.
Vst3PresetData::Chunk* Vst3PresetData::find (const juce::String& id)
{
    for (auto& chunk : chunks)
        if (chunk.id == id)
            return &chunk;

    return nullptr;
}
