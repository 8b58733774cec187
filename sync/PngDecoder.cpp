#include "sync/PngDecoder.h"

#include "net/InputLimits.h"

#include <cstring>
#include <png.h>

bool PngDecoder::canRead (const void* data, size_t numBytes)
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G' };
    return numBytes >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

juce::Image PngDecoder::decode (const void* data, size_t numBytes)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, numBytes) == 0)
        return {};

    if (! InputLimits::allowsPictureSize (png.width, png.height))
    {
        png_image_free (&png);
        return {};
    }

    // JUCE's pixels are B, G, R (and A) in memory on the little-endian machines we build for.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                       static_cast<int> (png.width), static_cast<int> (png.height), false);

    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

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
