#pragma once

#include "sync/PixelReservation.h"

#include <juce_graphics/juce_graphics.h>

/**
    The pixels of a decoded picture together with the reservation they were decoded under:
    JUCE frees them when the last juce::Image (or subsection of one) holding them goes, and
    the reservation goes with them, on whatever thread that is.

    Everything else is JUCE's own software image, which it wraps: drawing it, reading and
    writing its pixels work as with any image. A copy (clone, another format) is a plain
    image that reserves nothing: the budget bounds what the decoders allocate.
*/
class ReservedPixelData : public juce::ImagePixelData
{
public:
    /** A software image of that size, holding the reservation. Its pixels are not
        allocated when memory ran out: Image::BitmapData then has no data. */
    static juce::Image makeImage (juce::Image::PixelFormat format, int width, int height, bool clearImage, PixelReservation reservation);

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override;

private:
    ReservedPixelData (juce::ImagePixelData::Ptr pixels, PixelReservation reservation);

    const juce::ImagePixelData::Ptr pixels;
    PixelReservation reservation;
};
