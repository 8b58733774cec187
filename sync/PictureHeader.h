#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/**
    The size a picture file's header claims, read the way the decoder of its format will
    read it, so that a picture can be refused before any pixel memory is allocated for it.

    Decoders allocate the whole image from the claimed width and height: a file of a few
    bytes can claim gigabytes.
*/
class PictureHeader
{
public:
    /** The width and height of the image the named format's decoder ("PNG", "JPEG", "GIF")
        would allocate for these bytes; nothing when the header cannot be read that far or
        is of another format (the decoder would fail on it too). */
    static std::optional<juce::Point<int>> claimedSize (const juce::String& formatName, const void* data, size_t numBytes);

    /** Whether a picture of that size may be decoded: no side and no pixel count beyond InputLimits. */
    static bool isWithinLimits (juce::Point<int> size);

private:
    static std::optional<juce::Point<int>> pngSize (const juce::uint8* data, size_t numBytes);
    static std::optional<juce::Point<int>> jpegSize (const juce::uint8* data, size_t numBytes);
    static std::optional<juce::Point<int>> gifSize (const juce::uint8* data, size_t numBytes);
};
