/*
 * Turns the first image of a GIF held in memory into a JUCE image. The decode loop walks the
 * file's records in order, carrying the transparent index from extension to extension until an
 * image record ends the walk. giflib pulls its bytes through a read callback over a cursor into
 * the caller's buffer, which must therefore stay alive during the call. Any failed step gives up
 * the whole picture, never a partly filled one.
 */
#include "sync/GifDecoder.h"

#include "sync/DecodingAllowance.h"

#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <vector>

namespace
{
    struct Source
    {
        const GifByteType* data;
        size_t remaining;
    };

    // Hands giflib the next bytes and advances the cursor. Near the end it copies only what is
    // left: asked for 10 with 3 remaining, it returns 3, and the short count tells giflib that the
    // data ran out.
    int readFromSource (GifFileType* file, GifByteType* destination, int wanted)
    {
        auto& source = *static_cast<Source*> (file->UserData);
        // A negative request is raised to 0 first, as the cast would otherwise turn it into a huge
        // size.
        const auto count = std::min (static_cast<size_t> (juce::jmax (0, wanted)), source.remaining);
        std::memcpy (destination, source.data, count);
        source.data += count;
        source.remaining -= count;
        return static_cast<int> (count);
    }

    struct FileCloser
    {
        void operator() (GifFileType* file) const
        {
            int error = 0;
            DGifCloseFile (file, &error);
        }
    };

    /** The transparent colour a graphic control extension sets, if it is one. */
    int readExtension (GifFileType* file, int transparentIndex)
    {
        int code = 0;
        GifByteType* block = nullptr;

        if (DGifGetExtension (file, &code, &block) == GIF_ERROR)
            return -2;

        // The block's first byte is its length, so the control data starts one byte later.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
        {
            GraphicsControlBlock control {};

            if (DGifExtensionToGCB (block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
        }

        // Every remaining sub-block has to be read before giflib can find the next record; the
        // block becomes null at the terminator.
        while (block != nullptr)
            if (DGifGetExtensionNext (file, &block) == GIF_ERROR)
                return -2;

        return transparentIndex;
    }

    /** The rows of the image in the order the file stores them. */
    std::vector<int> rowOrder (int height, bool interlaced)
    {
        std::vector<int> rows;

        if (! interlaced)
        {
            for (int y = 0; y < height; ++y)
                rows.push_back (y);

            return rows;
        }

        // Four passes fill the gaps of those before: for a height of 10 the rows come as 0, 8,
        // then 4, then 2, 6, then 1, 3, 5, 7, 9.
        for (const auto& [start, step] : { std::pair { 0, 8 }, std::pair { 4, 8 }, std::pair { 2, 4 }, std::pair { 1, 2 } })
            for (int y = start; y < height; y += step)
                rows.push_back (y);

        return rows;
    }

    /** The least a real file with an image of that size takes: LZW's codes are 12 bits at
        most and each stands for at most 4096 pixels, so a byte never holds more than that. */
    juce::int64 leastFileBytes (juce::int64 width, juce::int64 height)
    {
        constexpr juce::int64 mostPixelsPerByte = 4096;
        // For example, 1000 × 1000 pixels need at least 244 bytes.
        return width * height / mostPixelsPerByte;
    }

    juce::Image readImage (GifFileType* file, int transparentIndex, size_t fileBytes, DecodingAllowance& allowance)
    {
        if (DGifGetImageDesc (file) == GIF_ERROR)
            return {};

        const auto& descriptor = file->Image;
        // The image's own palette takes precedence over the one shared by the file.
        const auto* colours = descriptor.ColorMap != nullptr ? descriptor.ColorMap : file->SColorMap;

        if (colours == nullptr
            || ! allowance.admits (descriptor.Width, descriptor.Height, fileBytes, leastFileBytes (descriptor.Width, descriptor.Height)))
            return {};

        const bool transparent = transparentIndex >= 0;
        auto image = allowance.newImage (transparent ? juce::Image::ARGB : juce::Image::RGB, descriptor.Width, descriptor.Height, true);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // JUCE gives an image without pixel memory when the allocation failed.
        if (pixels.data == nullptr)
            return {};
        std::vector<GifPixelType> line (static_cast<size_t> (descriptor.Width));

        for (const auto y : rowOrder (descriptor.Height, descriptor.Interlace))
        {
            if (DGifGetLine (file, line.data(), descriptor.Width) == GIF_ERROR)
                return {};

            for (int x = 0; x < descriptor.Width; ++x)
            {
                const int index = line[static_cast<size_t> (x)];

                // An index past the palette draws nothing, as a transparent pixel does.
                if (index == transparentIndex || index >= colours->ColorCount)
                    continue;

                const auto& colour = colours->Colors[index];
                pixels.setPixelColour (x, y, juce::Colour (colour.Red, colour.Green, colour.Blue));
            }
        }

        return image;
    }
}

bool GifDecoder::canRead (const void* data, size_t numBytes)
{
    return numBytes >= 4 && std::memcmp (data, "GIF8", 4) == 0;
}

juce::Image GifDecoder::decode (const void* data, size_t numBytes, DecodingAllowance& allowance)
{
    // Declared before the file handle, so that it outlives the handle that points to it.
    Source source { static_cast<const GifByteType*> (data), numBytes };
    int error = 0;
    std::unique_ptr<GifFileType, FileCloser> file (DGifOpen (&source, readFromSource, &error));

    if (file == nullptr)
        return {};

    auto transparentIndex = NO_TRANSPARENT_COLOR;

    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;

        if (DGifGetRecordType (file.get(), &record) == GIF_ERROR)
            return {};

        switch (record)
        {
            case IMAGE_DESC_RECORD_TYPE:
                return readImage (file.get(), transparentIndex, numBytes, allowance);

            case EXTENSION_RECORD_TYPE:
                transparentIndex = readExtension (file.get(), transparentIndex);

                // -2 marks a damaged extension, apart from giflib's -1 for no transparent colour.
                if (transparentIndex == -2)
                    return {};

                break;

            // Reaching the end of the file here means that it held no image.
            default:
                return {};
        }
    }
}
