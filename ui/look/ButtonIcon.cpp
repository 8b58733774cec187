/*
 * Turns one black SVG icon into three recoloured drawables and hands them to a button as its
 * normal, hover and pressed images, together with its title and tooltip.
 */
#include "ui/look/ButtonIcon.h"

namespace
{
    /** The icons fill their shapes with currentColor, which JUCE's SVG parser draws black. */
    const juce::Colour iconInkColour { 0xff000000 };

    std::unique_ptr<juce::Drawable> iconIn (juce::Colour colour, const char* svgText, int svgLength)
    {
        // Parsed afresh on each call, since the recolouring below changes the drawable in place
        // and each button state needs a colour of its own.
        auto drawable = juce::Drawable::createFromImageData (svgText, static_cast<size_t> (svgLength));
        jassert (drawable != nullptr); // the icons are compiled in, so they always parse

        if (drawable != nullptr)
            drawable->replaceColour (iconInkColour, colour);

        return drawable;
    }
}

void setButtonIcon (juce::DrawableButton& button,
                    const char* svgText,
                    int svgLength,
                    const juce::String& text,
                    bool greyWhenIdle)
{
    const juce::Colour white (IconColours::white);
    const juce::Colour grey (IconColours::grey);

    const auto normal = iconIn (greyWhenIdle ? grey : white, svgText, svgLength);
    const auto over = iconIn (greyWhenIdle ? white : grey, svgText, svgLength);
    const auto down = iconIn (juce::Colour (IconColours::pressed), svgText, svgLength);

    button.setTitle (text);
    button.setTooltip (text);
    // The button keeps its own copies, so these three may be destroyed on return.
    button.setImages (normal.get(), over.get(), down.get());
}
