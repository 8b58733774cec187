/*
 * Paints text editors, combo boxes, menu items and buttons as flat rectangles in the fixed colours
 * of the class, and leaves the rest to LookAndFeel_V4. The drawing methods keep nothing between
 * calls: JUCE passes the sizes and states, and the widget itself is asked for its text, focus or
 * enablement. Menu items are split between the base class, which draws the item without its text,
 * and the code here, which adds the text in the place the base would have used.
 */
#include "ui/look/VolsnapLookAndFeel.h"

namespace
{
    constexpr int textEditorOutlineThickness = 1;
    constexpr float buttonBorderThickness = 2.0f;

    // Factors on the panel colour, whose saturation is about 0.17: focus raises it to about 0.22,
    // no focus lowers it to about 0.15, so the difference is a slight tint.
    constexpr float focusedSaturation = 1.3f;
    constexpr float unfocusedSaturation = 0.9f;
    constexpr float disabledAlpha = 0.5f;
    constexpr float pressedContrast = 0.2f;
    constexpr float highlightedContrast = 0.1f;

    // A combo box also draws its text centred in the band that leaves this margin above and below;
    // boxes too low for the band show only the text of their own label.
    constexpr int comboTextBandMargin = 30;
    constexpr int comboArrowInset = 5;
    constexpr float comboArrowTipHeight = 0.7f;
}

VolsnapLookAndFeel::VolsnapLookAndFeel()
{
    // The other colours are not registered under colour ids: the drawing methods read the
    // constants directly, so setting a background or outline colour on a widget does not change
    // its panel here.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (windowBackground));
}

juce::Colour VolsnapLookAndFeel::windowBackgroundColour()
{
    // Reads from a temporary look, so the result does not depend on the look set on the calling
    // component.
    return VolsnapLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

void VolsnapLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (panelColour));
    g.fillRect (0, 0, width, height);
}

void VolsnapLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (0, 0, width, height, textEditorOutlineThickness);
}

void VolsnapLookAndFeel::drawComboBox (juce::Graphics& g,
                                       int width,
                                       int height,
                                       bool,
                                       int,
                                       int buttonY,
                                       int buttonW,
                                       int buttonH,
                                       juce::ComboBox& box)
{
    g.setColour (juce::Colour (panelColour));
    g.fillRect (0, 0, width, height);

    // A box 100 high has a band of 40, from y 30 to 70; at 60 or lower nothing is left and the
    // text is skipped.
    const auto textBandHeight = height - 2 * comboTextBandMargin;

    if (textBandHeight > 0)
    {
        g.setColour (box.findColour (juce::ComboBox::textColourId));
        g.setFont (getComboBoxFont (box));
        g.drawText (box.getText(),
                    juce::Rectangle<float> (0.0f,
                                            static_cast<float> (comboTextBandMargin),
                                            static_cast<float> (width),
                                            static_cast<float> (textBandHeight)),
                    juce::Justification::centred,
                    true);
    }

    // Placed from the box's right edge, which is why the button's x is not needed. With width 200
    // and a button 30 by 30 at y 0, the area starts at x 175, y 8 and is 15 by 15.
    const auto arrowHeight = buttonH / 2;
    const juce::Rectangle<float> arrowArea (static_cast<float> (width - buttonW + comboArrowInset),
                                            static_cast<float> (buttonY + arrowHeight - arrowHeight / 2),
                                            static_cast<float> (buttonW / 2),
                                            static_cast<float> (arrowHeight));

    juce::Path arrow;
    // Only the proportions count, as the path is scaled to the area with its shape kept: a 15 by
    // 15 area gets a downward arrow 15 wide and 10.5 high.
    arrow.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, comboArrowTipHeight);

    g.setColour (juce::Colour (arrowColour));
    g.fillPath (arrow, arrow.getTransformToScaleToFit (arrowArea, true));
}

juce::Label* VolsnapLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = LookAndFeel_V4::createComboBoxTextBox (box);
    label->setMinimumHorizontalScale (1.0f);
    return label;
}

void VolsnapLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                            const juce::Rectangle<int>& area,
                                            bool isSeparator,
                                            bool isActive,
                                            bool isHighlighted,
                                            bool isTicked,
                                            bool hasSubMenu,
                                            const juce::String& text,
                                            const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon,
                                            const juce::Colour* textColour)
{
    // JUCE draws everything but the text, and leaves the text's colour and font set.
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, {}, shortcutKeyText, icon, textColour);

    // The text has to come after the base call, since no colour or font is set here. A separator
    // has no text to add.
    if (isSeparator || text.isEmpty())
        return;

    // The text's place as LookAndFeel_V4 lays it out: inside the item's margins, right of
    // the tick or icon, left of a submenu's arrow.
    auto r = area.reduced (1);
    // These steps must stay in line with the base class, or the text would run into the tick, icon
    // or arrow it draws. For an item 200 by 26: 198 by 24 after the outer margin, 188 wide after
    // the side margins, then 18 off the left for the tick, so the text starts at x 24. The tick's
    // room is taken whether or not the item is ticked, which keeps the texts aligned.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    const auto iconSide = static_cast<float> (r.getHeight()) / 1.3f;
    r.removeFromLeft (juce::roundToInt (iconSide));

    if (icon != nullptr)
        r.removeFromLeft (juce::roundToInt (iconSide * 0.5f));

    if (hasSubMenu)
        r.removeFromRight (static_cast<int> (0.6f * getPopupMenuFont().getAscent()));

    r.removeFromRight (3);

    constexpr int oneLine = 1;
    constexpr float unsqueezed = 1.0f;
    g.drawFittedText (text, r, juce::Justification::centredLeft, oneLine, unsqueezed);
}

void VolsnapLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    // The passed background colour is ignored, so a colour set on the button has no effect on its
    // face.
    auto face = juce::Colour (panelColour)
                    .withMultipliedSaturation (button.hasKeyboardFocus (true) ? focusedSaturation : unfocusedSaturation)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledAlpha);

    // Pressed is tested first because a button held down is usually under the mouse too. The panel
    // colour is dark, so contrasting lightens it, more when pressed than when highlighted.
    if (shouldDrawButtonAsDown)
        face = face.contrasting (pressedContrast);
    else if (shouldDrawButtonAsHighlighted)
        face = face.contrasting (highlightedContrast);

    g.setColour (face);
    g.fillRect (0, 0, button.getWidth(), button.getHeight());

    // Drawn after the face, which would otherwise cover it. The disabled alpha applies to the face
    // alone, so the border keeps its full strength.
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (button.getLocalBounds().toFloat(), buttonBorderThickness);
}
