#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/WrappedText.h"

/**
    A picture's description: read-only text in lines broken at the view's width, with a
    vertical scroll bar when it is taller than the view.

    In place of a read-only juce::TextEditor: JUCE's text editor listens to the mouse over the
    whole desktop for as long as it exists, and while anything does, the desktop looks where
    the mouse is ten times a second (on Linux a round trip to the display server each time),
    also while the mouse is far from the window. This shows the same text without that.

    Read by screen readers as static text with the description as its value. Message thread only.
*/
class DescriptionView : public juce::Component
{
public:
    DescriptionView();

    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return page.getText(); }

    /** The scroll bar, which shows only when the text is taller than the view. */
    juce::ScrollBar& scrollBar() noexcept { return viewport.getVerticalScrollBar(); }

    void resized() override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Sizes the page to the text's lines at the view's width, less the scroll bar's when the lines need it. */
    void layOutPage();

    juce::Viewport viewport;
    WrappedText page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DescriptionView)
};
