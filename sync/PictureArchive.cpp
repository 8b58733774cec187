#include "sync/PictureArchive.h"

#include <cstring>

namespace
{
    constexpr size_t lengthFieldBytes = 4;

    std::optional<juce::String> validUtf8 (const char* start, size_t numBytes)
    {
        if (numBytes == 0)
            return juce::String();

        if (!juce::CharPointer_UTF8::isValidString (start, static_cast<int> (numBytes)))
            return std::nullopt;

        // JUCE also reads overlong forms and zero bytes, which would give another id: only
        // text that writes back to the very same bytes is valid.
        auto text = juce::String::fromUTF8 (start, static_cast<int> (numBytes));

        if (text.getNumBytesAsUTF8() != numBytes || std::memcmp (text.toRawUTF8(), start, numBytes) != 0)
            return std::nullopt;

        return text;
    }

    /** Walks zero-terminated texts; the end of the data also ends a text. */
    class TextReader
    {
    public:
        TextReader (const char* dataToRead, size_t size) : data (dataToRead), end (dataToRead + size) {}

        bool hasMore() const { return data < end; }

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
        stream.writeInt (static_cast<int> (numBytes));
        stream.write (id.toRawUTF8(), numBytes);
    }

    return stream.getMemoryBlock();
}

juce::MemoryBlock PictureArchive::encodeTable (const TextTable& table)
{
    juce::MemoryOutputStream stream;

    for (const auto& [id, value] : table)
    {
        stream.write (id.toRawUTF8(), id.getNumBytesAsUTF8());
        stream.writeByte (0);
        stream.write (value.toRawUTF8(), value.getNumBytesAsUTF8());
        stream.writeByte (0);
    }

    return stream.getMemoryBlock();
}

juce::StringArray PictureArchive::decodeOrder (const juce::MemoryBlock& block)
{
    juce::StringArray ids;
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();
    size_t offset = 0;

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
        auto value = reader.next();

        if (id.has_value() && value.has_value())
            table[*id] = *value;
    }

    return table;
}
