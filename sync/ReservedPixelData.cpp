/*
 * Wraps a software image's pixels so that a reservation lives exactly as long as they are held,
 * and forwards drawing, copying and pixel access to them.
 */
#include "sync/ReservedPixelData.h"

// The base class is initialised first, so it reads format and size before the pointer is moved
// from.
ReservedPixelData::ReservedPixelData (juce::ImagePixelData::Ptr pixelsToHold, PixelReservation reservationToHold) :
    juce::ImagePixelData (pixelsToHold->pixelFormat, pixelsToHold->width, pixelsToHold->height),
    pixels (std::move (pixelsToHold)),
    reservation (std::move (reservationToHold))
{
}

juce::Image ReservedPixelData::makeImage (juce::Image::PixelFormat format, int width, int height, bool clearImage, PixelReservation reservation)
{
    auto software = juce::SoftwareImageType().create (format, width, height, clearImage);
    return juce::Image (new ReservedPixelData (std::move (software), std::move (reservation)));
}

std::unique_ptr<juce::LowLevelGraphicsContext> ReservedPixelData::createLowLevelContext()
{
    // Drawing into it changes these pixels: those listening to this image hear of it.
    sendDataChangeMessage();
    return pixels->createLowLevelContext();
}

juce::ImagePixelData::Ptr ReservedPixelData::clone() { return pixels->clone(); }

std::unique_ptr<juce::ImageType> ReservedPixelData::createType() const { return std::make_unique<juce::SoftwareImageType>(); }

void ReservedPixelData::initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode)
{
    pixels->initialiseBitmapData (bitmap, x, y, mode);

    // Listeners are registered on this wrapper, not on the wrapped pixels, so it must notify them
    // itself. Read-only access changes nothing and stays silent.
    if (mode != juce::Image::BitmapData::readOnly)
        sendDataChangeMessage();
}
