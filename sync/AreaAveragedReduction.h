#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/**
    Shrinks a picture the way a picture viewer does: each pixel of the result is the exact
    average of the part of the picture it covers, every pixel of the picture counting in
    proportion to the area of it that lies under the result's pixel (a box filter with exact
    area weights, for any ratio). A line one pixel wide keeps its share of light at any
    reduction, where sampling (JUCE's renderer, which reads at most a few pixels around each
    point it samples) loses it or lets it come and go.

    The bytes of a pixel are averaged as JUCE stores them. ARGB is kept premultiplied, so a
    transparent pixel adds nothing to the colour and transparent edges do not darken.

    Only reads the picture: meant for a background thread.
*/
class AreaAveragedReduction
{
public:
    /** Asked before each row of the picture is read; true abandons the reduction. */
    using ShouldStop = std::function<bool()>;

    /** The picture reduced to width x height pixels, in its own pixel format (a larger size
        spreads each pixel over the pixels it covers, by the same rule). Invalid for an
        invalid picture, an empty size, or when abandoned. */
    static juce::Image reduce (const juce::Image& picture, int width, int height, const ShouldStop& shouldStop = {});
};
