#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    What the X server shows of a window on the desktop, child windows included: a hosted
    plug-in draws its editor into a window of its own (its own JUCE, its own connection to
    the server), which the host's components cannot take a snapshot of.
*/
namespace ScreenPixels
{
    /** The colours shown in an area of a component that is on the desktop (in its local
        coordinates), row by row; empty when the area cannot be read. */
    std::vector<juce::Colour> read (juce::Component& component, juce::Rectangle<int> area);
}
