#include "sync/JpegDecoder.h"

#include "net/InputLimits.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace
{
    struct ErrorManager
    {
        jpeg_error_mgr standard;
        std::jmp_buf jump;
    };

    [[noreturn]] void leaveOnError (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<ErrorManager*> (info->err)->jump, 1);
    }

    // Warnings (corrupt data libjpeg can skip) are no reason to stop, nor to print.
    void ignoreMessage (j_common_ptr, int) {}

    // Each step sets its own jump target and holds nothing with a destructor: a long jump
    // skips destructors. Objects the caller holds across a step stay untouched.

    bool readHeader (jpeg_decompress_struct& info, ErrorManager& errors, const void* data, size_t numBytes)
    {
        if (setjmp (errors.jump) != 0)
            return false;

        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), static_cast<unsigned long> (numBytes));
        return jpeg_read_header (&info, TRUE) == JPEG_HEADER_OK;
    }

    bool startDecompressing (jpeg_decompress_struct& info, ErrorManager& errors)
    {
        if (setjmp (errors.jump) != 0)
            return false;

        // JUCE's RGB pixels are B, G, R in memory on the little-endian machines we build for.
        info.out_color_space = JCS_EXT_BGR;
        return jpeg_start_decompress (&info) == TRUE;
    }

    bool readLines (jpeg_decompress_struct& info, ErrorManager& errors, juce::uint8* firstLine, int lineStride)
    {
        if (setjmp (errors.jump) != 0)
            return false;

        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = firstLine + static_cast<size_t> (info.output_scanline) * static_cast<size_t> (lineStride);
            jpeg_read_scanlines (&info, &row, 1);
        }

        jpeg_finish_decompress (&info);
        return true;
    }

    juce::Image decodeWith (jpeg_decompress_struct& info, ErrorManager& errors, const void* data, size_t numBytes)
    {
        // The size is checked before libjpeg allocates anything for the picture.
        if (! readHeader (info, errors, data, numBytes)
            || ! InputLimits::allowsPictureSize (info.image_width, info.image_height)
            || ! startDecompressing (info, errors))
            return {};

        juce::Image image (juce::Image::RGB, static_cast<int> (info.output_width), static_cast<int> (info.output_height), false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        if (! readLines (info, errors, pixels.data, pixels.lineStride))
            return {};

        return image;
    }
}

bool JpegDecoder::canRead (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    return numBytes >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

juce::Image JpegDecoder::decode (const void* data, size_t numBytes)
{
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error (&errors.standard);
    errors.standard.error_exit = leaveOnError;
    errors.standard.emit_message = ignoreMessage;

    jpeg_create_decompress (&info);

    auto image = decodeWith (info, errors, data, numBytes);
    jpeg_destroy_decompress (&info);
    return image;
}
