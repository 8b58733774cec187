#include "sync/PictureHeader.h"

#include "net/InputLimits.h"

#include <cstring>
#include <limits>

namespace
{
    /** Reads forward through the bytes; reading past the end gives what is there, as a
        memory stream does. */
    class ByteReader
    {
    public:
        ByteReader (const juce::uint8* bytes, size_t size) : data (bytes), end (bytes + size) {}

        size_t remaining() const { return static_cast<size_t> (end - position); }

        std::optional<juce::uint8> byte()
        {
            if (position == end)
                return std::nullopt;

            return *position++;
        }

        /** The next numBytes bytes, or null (having moved to the end) when fewer are left. */
        const juce::uint8* take (size_t numBytes)
        {
            const auto* start = position;
            skip (numBytes);
            return static_cast<size_t> (position - start) == numBytes ? start : nullptr;
        }

        void skip (size_t numBytes) { position += std::min (numBytes, remaining()); }

        void seek (size_t offset) { position = data + std::min (offset, static_cast<size_t> (end - data)); }

    private:
        const juce::uint8* const data;
        const juce::uint8* position = data;
        const juce::uint8* const end;
    };

    int bigEndian16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }
    int littleEndian16 (const juce::uint8* p) { return p[0] | (p[1] << 8); }
}

std::optional<juce::Point<int>> PictureHeader::claimedSize (const juce::String& formatName, const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (bytes == nullptr)
        return std::nullopt;

    if (formatName == "PNG")
        return pngSize (bytes, numBytes);

    if (formatName == "JPEG")
        return jpegSize (bytes, numBytes);

    if (formatName == "GIF")
        return gifSize (bytes, numBytes);

    return std::nullopt;
}

bool PictureHeader::isWithinLimits (juce::Point<int> size)
{
    return size.x > 0 && size.y > 0
           && size.x <= InputLimits::maximumPictureSide && size.y <= InputLimits::maximumPictureSide
           && static_cast<juce::int64> (size.x) * size.y <= InputLimits::maximumPicturePixels;
}

std::optional<juce::Point<int>> PictureHeader::pngSize (const juce::uint8* data, size_t numBytes)
{
    // libpng takes the size from the IHDR chunk, which must come first and only once.
    static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    constexpr size_t widthOffset = 16, headerEnd = 24;

    if (numBytes < headerEnd || std::memcmp (data, signature, sizeof (signature)) != 0
        || std::memcmp (data + 12, "IHDR", 4) != 0)
        return std::nullopt;

    const auto width = juce::ByteOrder::bigEndianInt (data + widthOffset);
    const auto height = juce::ByteOrder::bigEndianInt (data + widthOffset + 4);

    // libpng refuses anything above 2^31 - 1 itself.
    if (width > static_cast<juce::uint32> (std::numeric_limits<int>::max())
        || height > static_cast<juce::uint32> (std::numeric_limits<int>::max()))
        return std::nullopt;

    return juce::Point<int> (static_cast<int> (width), static_cast<int> (height));
}

std::optional<juce::Point<int>> PictureHeader::jpegSize (const juce::uint8* data, size_t numBytes)
{
    // Walks the markers as libjpeg does: bytes before a 0xff are skipped, 0xff fill bytes
    // are skipped, a stuffed 0xff00 is no marker, and every segment with a length is left
    // after exactly that length (libjpeg either consumes it exactly or fails).
    ByteReader reader (data, numBytes);

    if (reader.byte() != 0xff || reader.byte() != 0xd8)
        return std::nullopt;

    for (;;)
    {
        std::optional<juce::uint8> marker;

        for (;;)
        {
            auto c = reader.byte();

            while (c.has_value() && *c != 0xff)
                c = reader.byte();

            do
                c = reader.byte();
            while (c == 0xff);

            if (! c.has_value())
                return std::nullopt;

            if (*c != 0)
            {
                marker = c;
                break;
            }
        }

        switch (*marker)
        {
            // The frame types libjpeg decodes: their header holds the size.
            case 0xc0: case 0xc1: case 0xc2: case 0xc9: case 0xca:
            {
                const auto* frame = reader.take (7);

                if (frame == nullptr)
                    return std::nullopt;

                return juce::Point<int> (bigEndian16 (frame + 5), bigEndian16 (frame + 3));
            }

            // No length follows these.
            case 0xd0: case 0xd1: case 0xd2: case 0xd3: case 0xd4: case 0xd5: case 0xd6: case 0xd7: case 0x01:
                break;

            // Segments libjpeg reads or skips by their length.
            case 0xc4: case 0xcc: case 0xdb: case 0xdc: case 0xdd: case 0xfe:
            case 0xe0: case 0xe1: case 0xe2: case 0xe3: case 0xe4: case 0xe5: case 0xe6: case 0xe7:
            case 0xe8: case 0xe9: case 0xea: case 0xeb: case 0xec: case 0xed: case 0xee: case 0xef:
            {
                const auto* length = reader.take (2);

                if (length == nullptr)
                    return std::nullopt;

                reader.skip (static_cast<size_t> (std::max (0, bigEndian16 (length) - 2)));
                break;
            }

            // Scan or end before any frame, another start, frame types libjpeg refuses, unknown markers.
            default:
                return std::nullopt;
        }
    }
}

std::optional<juce::Point<int>> PictureHeader::gifSize (const juce::uint8* data, size_t numBytes)
{
    // JUCE's GIF reader allocates the size of the first image descriptor it meets, after
    // the screen descriptor, the global palette and any extensions; other bytes are skipped.
    ByteReader reader (data, numBytes);
    const auto* header = reader.take (13);

    if (header == nullptr || (std::memcmp (header, "GIF87a", 6) != 0 && std::memcmp (header, "GIF89a", 6) != 0)
        || littleEndian16 (header + 6) == 0 || littleEndian16 (header + 8) == 0)
        return std::nullopt;

    const auto paletteSize = [] (juce::uint8 flags) { return static_cast<size_t> (3 * (2 << (flags & 7))); };

    if ((header[10] & 0x80) != 0)
        reader.skip (paletteSize (header[10]));

    for (;;)
    {
        const auto introducer = reader.byte();

        if (! introducer.has_value() || *introducer == ';')
            return std::nullopt;

        if (*introducer == '!')
        {
            const auto label = reader.byte();

            if (! label.has_value())
                return std::nullopt;

            // A data block: its length byte, then that many bytes. A block cut short is an
            // error, which after the first block of a graphic control ends the search, as
            // it ends the reader's.
            auto readBlock = [&reader]() -> int
            {
                const auto length = reader.byte();

                if (! length.has_value())
                    return -1;

                return reader.take (*length) != nullptr || *length == 0 ? *length : -1;
            };

            if (*label == 0xf9 && readBlock() < 0)
                continue;

            int length;

            do
                length = readBlock();
            while (length > 0);

            if (length < 0)
                return std::nullopt;

            continue;
        }

        if (*introducer != ',')
            continue;

        const auto* descriptor = reader.take (9);

        if (descriptor == nullptr)
            return std::nullopt;

        return juce::Point<int> (littleEndian16 (descriptor + 4), littleEndian16 (descriptor + 6));
    }
}
