/*
 * Measures and paints one word-wrapped text. Both heightFor and paint lay out the string built by
 * attributed() at the component's width less the side insets, so a component given the height from
 * heightFor has room for the lines paint draws.
 */
#include "ui/WrappedText.h"

#include <cmath>

WrappedText::WrappedText()
{
    setInterceptsMouseClicks (false, false);
}

void WrappedText::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

juce::AttributedString WrappedText::attributed() const
{
    juce::AttributedString attributed;
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.append (text, juce::Font (fontHeight), findColour (juce::TextEditor::textColourId, true));
    return attributed;
}

int WrappedText::heightFor (int width) const
{
    // At width 208 the lines get 200; a layout 33.2 high then gives 5 + 34 + 5 = 44. Widths of 8
    // or less are measured as 1.
    const auto lineWidth = static_cast<float> (juce::jmax (1, width - leftInset - rightInset));
    juce::TextLayout layout;
    layout.createLayout (attributed(), lineWidth);
    return topInset + static_cast<int> (std::ceil (layout.getHeight())) + bottomInset;
}

void WrappedText::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().withTrimmedLeft (leftInset).withTrimmedTop (topInset).withTrimmedRight (rightInset).toFloat();
    juce::TextLayout layout;
    layout.createLayout (attributed(), area.getWidth());
    layout.draw (g, area.withHeight (layout.getHeight()));
}
