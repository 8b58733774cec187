#include "sync/PngDecoder.h"

#include "sync/DecodingAllowance.h"

#include <cstring>
#include <png.h>

bool PngDecoder::canRead (const void* data, size_t numBytes)
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G' };
    return numBytes >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

namespace
{
    /** The least a real file of the header's size takes: its rows (a filter byte and the
        pixels at the header's bit depth each) compressed by deflate, which shrinks data by
        1032 to 1 at best. Read from the header chunk, which libpng has checked by then. */
    juce::int64 leastFileBytes (const void* data, juce::int64 width, juce::int64 height)
    {
        constexpr size_t bitDepthOffset = 24, colourTypeOffset = 25;
        constexpr juce::int64 bestDeflateRatio = 1032;
        const auto* bytes = static_cast<const unsigned char*> (data);

        const auto bitDepth = static_cast<juce::int64> (bytes[bitDepthOffset]);
        const auto channels = [colourType = bytes[colourTypeOffset]]() -> juce::int64 {
            switch (colourType)
            {
                case 2: return 3;  // RGB
                case 4: return 2;  // grey with alpha
                case 6: return 4;  // RGBA
                default: return 1; // grey, palette
            }
        }();

        const auto rowBytes = 1 + (width * bitDepth * channels + 7) / 8;
        return rowBytes * height / bestDeflateRatio;
    }
}

juce::Image PngDecoder::decode (const void* data, size_t numBytes, DecodingAllowance& allowance)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, numBytes) == 0)
        return {};

    // begin_read has read the signature and the header chunk, so those bytes are there.
    if (! allowance.admits (png.width, png.height, numBytes, leastFileBytes (data, png.width, png.height)))
    {
        png_image_free (&png);
        return {};
    }

    // JUCE's pixels are B, G, R (and A) in memory on the little-endian machines we build for.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    auto image = allowance.newImage (hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                                     static_cast<int> (png.width), static_cast<int> (png.height), false);

    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // JUCE gives an image without pixel memory when the allocation failed.
        if (pixels.data == nullptr)
        {
            png_image_free (&png);
            return {};
        }

        if (png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
            return {};

        // JUCE keeps alpha premultiplied; PNG files never do.
        if (hasAlpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }

    return image;
}
