#pragma once

#include <juce_graphics/juce_graphics.h>

/** Pictures of the window written for a person to look at. */
namespace PngFiles
{
    /** Writes the image as a PNG file, replacing an older file; false when it cannot. */
    inline bool write (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
