/*
 * Checks a claimed size against the bound and the file's length, then reserves its pixels, which
 * newImage() passes on to the image.
 */
#include "sync/DecodingAllowance.h"

#include "sync/DecodingBudget.h"
#include "sync/ReservedPixelData.h"

DecodingAllowance::DecodingAllowance (InputLimits::PictureSize boundToUse, DecodingBudget* budgetToUse) :
    bound (boundToUse), budget (budgetToUse)
{
}

bool DecodingAllowance::admits (juce::int64 width, juce::int64 height, size_t fileBytes, juce::int64 leastFileBytes)
{
    if (! bound.allows (width, height) || static_cast<juce::int64> (fileBytes) < leastFileBytes)
        return false;

    if (budget == nullptr)
        return true;

    reservation = budget->reserve (width * height);
    // An empty reservation means the budget refused; a picture turned down for its size or file
    // length returned earlier, leaving this flag untouched.
    budgetRefused = reservation.pixels() == 0;
    return ! budgetRefused;
}

juce::Image DecodingAllowance::newImage (juce::Image::PixelFormat format, int width, int height, bool clearImage)
{
    if (budget == nullptr)
        return juce::Image (format, width, height, clearImage);

    return ReservedPixelData::makeImage (format, width, height, clearImage, std::move (reservation));
}
