#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The colours an icon button shows in its states. */
namespace IconColours
{
    inline constexpr juce::uint32 white = 0xffffffff;
    inline constexpr juce::uint32 grey = 0xff808080;
    inline constexpr juce::uint32 pressed = 0xff555555;
}

/**
    Gives an icon button its normal, hover and pressed images from one monochrome SVG icon,
    and text as its tooltip and accessible title.

    The icon is white at rest and grey under the mouse; greyWhenIdle swaps the two, for
    buttons that should stay in the background until pointed at. Pressed, it is dark grey.
*/
void setButtonIcon (juce::DrawableButton& button,
                    const char* svgText,
                    int svgLength,
                    const juce::String& text,
                    bool greyWhenIdle);
