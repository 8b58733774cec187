#pragma once

#include <juce_core/juce_core.h>

#include <string>

#include "service/ImageFiles.h"

/**
    Small picture files whose headers claim a huge size: a decoder that trusts them
    allocates gigabytes for a few bytes. Each is otherwise well formed (PNG checksums
    right), so only the size claim can stop them.
*/
namespace HostilePictures
{
    inline juce::uint32 crc32 (const juce::uint8* data, size_t size)
    {
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return ~crc;
    }

    inline void putBigEndian32 (std::string& bytes, size_t offset, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<size_t> (i)] = static_cast<char> ((value >> (24 - 8 * i)) & 0xff);
    }

    /** A real PNG whose IHDR chunk says width x height, its checksum made right again. */
    inline std::string pngClaiming (std::string png, juce::uint32 width, juce::uint32 height)
    {
        constexpr size_t ihdrType = 12, ihdrDataEnd = 29;
        putBigEndian32 (png, 16, width);
        putBigEndian32 (png, 20, height);
        putBigEndian32 (png, ihdrDataEnd, crc32 (reinterpret_cast<const juce::uint8*> (png.data()) + ihdrType, ihdrDataEnd - ihdrType));
        return png;
    }

    /** A real JPEG (baseline or progressive) whose frame header says width x height. */
    inline std::string jpegClaiming (std::string jpeg, int width, int height)
    {
        auto frame = jpeg.find ("\xff\xc0");

        if (frame == std::string::npos)
            frame = jpeg.find ("\xff\xc2");

        if (frame == std::string::npos)
            return {};

        jpeg[frame + 5] = static_cast<char> (height >> 8);
        jpeg[frame + 6] = static_cast<char> (height & 0xff);
        jpeg[frame + 7] = static_cast<char> (width >> 8);
        jpeg[frame + 8] = static_cast<char> (width & 0xff);
        return jpeg;
    }

    /** A one-colour GIF: screen 1 x 1, then optionally a graphic control extension, then an
        image descriptor of width x height (the size JUCE's reader allocates). */
    inline std::string gif (int width, int height, bool withExtension = false)
    {
        std::string bytes ("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);

        if (withExtension)
            bytes.append ("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);

        const char descriptor[] = { ',', 0, 0, 0, 0,
                                    static_cast<char> (width & 0xff), static_cast<char> (width >> 8),
                                    static_cast<char> (height & 0xff), static_cast<char> (height >> 8), 0 };
        bytes.append (descriptor, sizeof (descriptor));
        bytes.append ("\x02\x02\x44\x01\x00;", 6);
        return bytes;
    }

    /** A real progressive JPEG of that size (libjpeg's own progression: ten scans). */
    inline std::string progressiveJpeg (int width, int height)
    {
        constexpr unsigned int colour = 0x3366cc;
        constexpr bool progressive = true;
        return refservice::ImageFiles::encodeJpeg (refservice::ImageFiles::drawPattern (width, height, colour), width, height, progressive);
    }

    /** The JPEG with its last scan (from its start-of-scan marker to the end-of-image marker)
        repeated: every copy is read as one more pass over the whole picture. */
    inline std::string withLastScanRepeated (const std::string& jpeg, int times)
    {
        const auto lastScan = jpeg.rfind ("\xff\xda");
        const auto end = jpeg.rfind ("\xff\xd9");
        std::string bytes = jpeg.substr (0, end);

        for (int i = 0; i < times; ++i)
            bytes += jpeg.substr (lastScan, end - lastScan);

        return bytes + "\xff\xd9";
    }

    inline juce::MemoryBlock block (const std::string& bytes) { return { bytes.data(), bytes.size() }; }
}
