#pragma once

#include <juce_graphics/juce_graphics.h>

class DecodingAllowance;

/**
    Decodes PNG files through libpng's simplified reader.

    JUCE's own PNG reader returns from libpng's error callback instead of leaving it, so a
    damaged file makes libpng jump into a stack frame that no longer exists. The simplified
    reader keeps libpng's errors to itself and reports them as a failure.
*/
struct PngDecoder
{
    /** Whether the bytes start as a PNG file does. */
    static bool canRead (const void* data, size_t numBytes);

    /** The image, or an invalid one when the file is damaged, when the allowance refuses the
        size its header claims (see DecodingAllowance; checked before any memory is allocated
        for the picture), or when its pixel memory could not be had. */
    static juce::Image decode (const void* data, size_t numBytes, DecodingAllowance& allowance);
};
