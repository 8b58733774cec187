#pragma once

#include <juce_graphics/juce_graphics.h>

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

    /** The first image of the file, as large as its image descriptor says (as JUCE's reader
        made it), transparent where the graphic control before it says so; an invalid image
        when the file is damaged, holds no image, or is larger than InputLimits allow
        (checked from the descriptor, before any pixel memory is allocated). */
    static juce::Image decode (const void* data, size_t numBytes);
};
