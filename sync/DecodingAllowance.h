#pragma once

#include "net/InputLimits.h"
#include "sync/PixelReservation.h"

#include <juce_graphics/juce_graphics.h>

class DecodingBudget;

/**
    What the decoding of one picture may take: the size its header may claim, and the budget
    its pixels are reserved from, if any.

    A decoder asks admits() with the size the header claims before it allocates anything for
    the picture, then makes the image it decodes into with newImage(), which holds the
    reservation for as long as the pixels live. When the decode fails before that, the
    reservation goes with the allowance. One allowance for one picture; not shared between
    threads.
*/
class DecodingAllowance
{
public:
    /** Without a budget, only the picture's size is bounded. */
    explicit DecodingAllowance (InputLimits::PictureSize bound = InputLimits::fullSizePicture, DecodingBudget* budget = nullptr);

    /** Whether a picture of that size, in a file of fileBytes where a real file of that size
        takes at least leastFileBytes, may be decoded; if so (and there is a budget) its
        pixels are reserved. */
    bool admits (juce::int64 width, juce::int64 height, size_t fileBytes, juce::int64 leastFileBytes);

    /** The image to decode the admitted picture into, holding its reservation (a plain image
        without a budget). Its pixels are not allocated when memory ran out: Image::BitmapData
        then has no data. */
    juce::Image newImage (juce::Image::PixelFormat format, int width, int height, bool clearImage);

    /** Whether the budget refused the picture: a refusal of the asker's own, which says
        nothing about the file. */
    bool refusedByBudget() const { return budgetRefused; }

private:
    const InputLimits::PictureSize bound;
    DecodingBudget* const budget;
    PixelReservation reservation;
    bool budgetRefused = false;

    JUCE_DECLARE_NON_COPYABLE (DecodingAllowance)
};
