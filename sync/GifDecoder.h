#pragma once

#include <juce_graphics/juce_graphics.h>

class DecodingAllowance;

/**
    Decodes the first image of a GIF file through giflib.

    JUCE's own GIF reader reads before its buffer for every file and follows the
    compressed data's code chains without a bound, writing past its stack of codes when a
    file makes them loop. giflib checks every code.
*/
struct GifDecoder
{
    /** Whether the bytes start as a GIF file does. */
    static bool canRead (const void* data, size_t numBytes);

    /** The first image of the file, or an invalid one when the file is damaged, when the
        budget refuses the size its image claims (see DecodingAllowance; checked before any memory
        is allocated for the picture), or when its pixel memory could not be had. */
    static juce::Image decode (const void* data, size_t numBytes, DecodingAllowance& allowance);
};
