#include "sync/JpegDecoder.h"

#include "sync/DecodingAllowance.h"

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

    /** Encoders write about ten scans (libjpeg's progressive script: ten for colour). Each
        scan goes over the whole picture, so a file of thousands of tiny scans costs minutes
        of CPU; libjpeg-turbo's own TurboJPEG stops at 500 for the same reason. */
    constexpr int maximumScans = 100;

    /** libjpeg calls it as it reads the file: the place to stop a file that has too many scans. */
    void limitScans (j_common_ptr info)
    {
        if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maximumScans)
            leaveOnError (info);
    }

    /** The least a real file of the header's size takes. Huffman coding spends at least one
        bit on every 8 × 8 block's DC value in the first scan that covers the component, so
        a file holds at least a bit per block of its largest component. Arithmetic coding
        can spend less: for it, the bound is eight times lower. */
    juce::int64 leastFileBytes (const jpeg_decompress_struct& info)
    {
        constexpr juce::int64 bitsPerByte = 8;
        constexpr juce::int64 arithmeticAllowance = 8;
        juce::int64 blocks = 0;

        for (int c = 0; c < info.num_components; ++c)
            blocks = std::max (blocks, static_cast<juce::int64> (info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks);

        return blocks / bitsPerByte / (info.arith_code ? arithmeticAllowance : 1);
    }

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

    juce::Image decodeWith (jpeg_decompress_struct& info, ErrorManager& errors, const void* data, size_t numBytes, DecodingAllowance& allowance)
    {
        // The size is checked before libjpeg allocates anything for the picture.
        if (! readHeader (info, errors, data, numBytes)
            || ! allowance.admits (info.image_width, info.image_height, numBytes, leastFileBytes (info))
            || ! startDecompressing (info, errors))
            return {};

        auto image = allowance.newImage (juce::Image::RGB, static_cast<int> (info.output_width), static_cast<int> (info.output_height), false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // JUCE gives an image without pixel memory when the allocation failed.
        if (pixels.data == nullptr || ! readLines (info, errors, pixels.data, pixels.lineStride))
            return {};

        return image;
    }
}

bool JpegDecoder::canRead (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    return numBytes >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

juce::Image JpegDecoder::decode (const void* data, size_t numBytes, DecodingAllowance& allowance)
{
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error (&errors.standard);
    errors.standard.error_exit = leaveOnError;
    errors.standard.emit_message = ignoreMessage;

    jpeg_progress_mgr progress {};
    progress.progress_monitor = limitScans;

    jpeg_create_decompress (&info);
    info.progress = &progress;

    auto image = decodeWith (info, errors, data, numBytes, allowance);
    jpeg_destroy_decompress (&info);
    return image;
}
