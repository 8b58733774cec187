#pragma once

#include <juce_graphics/juce_graphics.h>

class DecodingAllowance;

/**
    Decodes JPEG files through libjpeg, leaving it through a long jump on every error.

    JUCE's own JPEG reader lets libjpeg's fatal-error handler return, and libjpeg then goes
    on with a decoder in a state it never expects: a damaged file can corrupt memory.
*/
struct JpegDecoder
{
    /** Whether the bytes start as a JPEG file does. */
    static bool canRead (const void* data, size_t numBytes);

    /** The image, or an invalid one when the file is damaged, when the allowance refuses the
        size its header claims (see DecodingAllowance; checked before any memory is allocated
        for the picture), when it has more scans than any real file, or when its pixel memory
        could not be had. */
    static juce::Image decode (const void* data, size_t numBytes, DecodingAllowance& allowance);
};
