#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

/** A square PNG of RGB noise: incompressible, so its file is about 3 bytes a pixel. */
inline std::string makeNoisePng (juce::Random& random, int side)
{
    juce::Image image (juce::Image::RGB, side, side, false);

    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt()) | 0xff000000u));

    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat().writeImageToStream (image, bytes);
    return { static_cast<const char*> (bytes.getData()), bytes.getDataSize() };
}
