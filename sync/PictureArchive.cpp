/*
 * Turns picture ids and texts into byte blocks and back. Both decoders pass each text through one
 * strict UTF-8 check and skip what fails it, still moving past its bytes so that later entries
 * stay readable. The size of an encoded pair is computed in one place, which serves both the room
 * reserved before a table is written and the choice of entries that fit a byte limit, so the two
 * cannot disagree.
 */
#include "sync/PictureArchive.h"

#include <cstring>

#include "net/Utf8Text.h"

namespace
{
    constexpr size_t lengthFieldBytes = 4;

    std::optional<juce::String> validUtf8 (const char* start, size_t numBytes)
    {
        if (numBytes == 0)
            return juce::String();

        // String::fromUTF8 takes an int byte count, so a larger size is refused before the cast
        // below could change it.
        if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max()) || ! Utf8Text::isStrictlyValid (start, numBytes))
            return std::nullopt;

        // A zero byte inside would give another id: only text that writes back to the very
        // same bytes is valid.
        auto text = juce::String::fromUTF8 (start, static_cast<int> (numBytes));

        if (text.getNumBytesAsUTF8() != numBytes || std::memcmp (text.toRawUTF8(), start, numBytes) != 0)
            return std::nullopt;

        return text;
    }

    /** Walks zero-terminated texts; the end of the data also ends a text. */
    class TextReader
    {
    public:
        TextReader (const char* dataToRead, size_t size) :
            data (dataToRead), end (dataToRead + size) {}

        bool hasMore() const { return data < end; }

        // Moves past the zero byte even when the text is invalid, so ids and values stay paired.
        // At the end of the data it gives an empty text.
        std::optional<juce::String> next()
        {
            const auto* terminator = std::find (data, end, '\0');
            auto text = validUtf8 (data, static_cast<size_t> (terminator - data));
            data = terminator == end ? end : terminator + 1;
            return text;
        }

    private:
        const char* data;
        const char* const end;
    };
} // namespace

juce::MemoryBlock PictureArchive::encodeOrder (const juce::StringArray& ids)
{
    juce::MemoryOutputStream stream;

    for (const auto& id : ids)
    {
        const auto numBytes = id.getNumBytesAsUTF8();
        // Counts bytes, not characters: a lone "é" can take 2. writeInt is little-endian, as
        // decodeOrder expects.
        stream.writeInt (static_cast<int> (numBytes));
        stream.write (id.toRawUTF8(), numBytes);
    }

    return stream.getMemoryBlock();
}

juce::MemoryBlock PictureArchive::encodeTable (const TextTable& table)
{
    juce::MemoryOutputStream stream;
    size_t numBytes = 0;

    // Megabytes of picture files grow the block once, not a megabyte at a time.
    for (const auto& [id, value] : table)
        numBytes += static_cast<size_t> (encodedSize (id, value));

    stream.preallocate (numBytes);

    for (const auto& [id, value] : table)
    {
        stream.write (id.toRawUTF8(), id.getNumBytesAsUTF8());
        stream.writeByte (0);
        stream.write (value.toRawUTF8(), value.getNumBytesAsUTF8());
        stream.writeByte (0);
    }

    return stream.getMemoryBlock();
}

// For example, the id "ab" with the value "xyz" takes 2 + 3 + 2 = 7 bytes.
juce::int64 PictureArchive::encodedSize (const juce::String& id, const juce::String& value)
{
    constexpr juce::int64 terminators = 2;
    return static_cast<juce::int64> (id.getNumBytesAsUTF8() + value.getNumBytesAsUTF8()) + terminators;
}

PictureArchive::TextTable PictureArchive::fitting (const TextTable& table, const juce::StringArray& order, juce::int64 maximumBytes)
{
    TextTable kept;
    juce::int64 used = 0;

    auto keepIfItFits = [&] (const juce::String& id, const juce::String& value) {
        const auto size = encodedSize (id, value);

        // An entry that is too large is skipped without ending the search: with a limit of 10 and
        // sizes 6, 5 and 3, the first and third are kept (9 bytes). The count test passes over ids
        // already taken through the order or listed twice in it. A negative limit keeps nothing.
        if (kept.count (id) == 0 && used + size <= maximumBytes)
        {
            kept.emplace (id, value);
            used += size;
        }
    };

    for (const auto& id : order)
        if (const auto entry = table.find (id); entry != table.end())
            keepIfItFits (entry->first, entry->second);

    for (const auto& [id, value] : table)
        keepIfItFits (id, value);

    return kept;
}

juce::StringArray PictureArchive::decodeOrder (const juce::MemoryBlock& block)
{
    juce::StringArray ids;
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();
    size_t offset = 0;

    // The offset never exceeds the size, so this unsigned subtraction cannot wrap; one to three
    // stray bytes at the end are ignored.
    while (size - offset >= lengthFieldBytes)
    {
        const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + offset));
        offset += lengthFieldBytes;

        if (length < 0 || static_cast<size_t> (length) > size - offset)
            break;

        if (auto id = validUtf8 (bytes + offset, static_cast<size_t> (length)))
            ids.add (*id);

        offset += static_cast<size_t> (length);
    }

    return ids;
}

PictureArchive::TextTable PictureArchive::decodeTable (const juce::MemoryBlock& block)
{
    TextTable table;
    TextReader reader (static_cast<const char*> (block.getData()), block.getSize());

    while (reader.hasMore())
    {
        auto id = reader.next();
        // An id cut off by the end of the block gets an empty value here and is not dropped.
        auto value = reader.next();

        if (id.has_value() && value.has_value())
            table[*id] = *value;
    }

    return table;
}
