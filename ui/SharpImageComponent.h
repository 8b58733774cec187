#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    An image component that scales its image without smoothing: every pixel of the image
    stays a sharp-edged block at any size and display scale, as the modules of a QR code
    must (smoothing blurs their edges, worst when a 2x display enlarges them).
*/
class SharpImageComponent : public juce::ImageComponent
{
public:
    void paint (juce::Graphics&) override;
};
