#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Text drawn in lines broken at its width, as tall as its lines need: the page a
    DescriptionView scrolls.

    Drawn in the text editor's font and colour of the look and feel, so that it reads as the
    editor's text did. Message thread only.
*/
class WrappedText : public juce::Component
{
public:
    /** The room left free around the text, as a text editor leaves it (its border and indents). */
    static constexpr int leftInset = 5, topInset = 5, rightInset = 3, bottomInset = 5;

    /** The text editor's font: the text's lines keep the height they had there. */
    static constexpr float fontHeight = 14.0f;

    WrappedText();

    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return text; }

    /** The height the text's lines take at this width. */
    int heightFor (int width) const;

    void paint (juce::Graphics&) override;

private:
    juce::AttributedString attributed() const;

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedText)
};
