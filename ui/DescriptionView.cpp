#include "ui/DescriptionView.h"

namespace
{
    /** The description as the value of static text, which the user reads but does not change. */
    class ReadOnlyText : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ReadOnlyText (const DescriptionView& shown) :
            view (shown) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return view.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        const DescriptionView& view;
    };
}

DescriptionView::DescriptionView()
{
    constexpr bool vertical = true, horizontal = false;
    viewport.setScrollBarsShown (vertical, horizontal);

    // The text is only read: the keyboard goes from the picture to the buttons.
    viewport.setWantsKeyboardFocus (false);
    viewport.setViewedComponent (&page, false);
    addAndMakeVisible (viewport);
}

void DescriptionView::setText (const juce::String& text)
{
    page.setText (text);
    layOutPage();
}

void DescriptionView::resized()
{
    viewport.setBounds (getLocalBounds());
    layOutPage();
}

void DescriptionView::layOutPage()
{
    const auto width = getWidth();
    auto height = page.heightFor (width);

    // Lines taller than the view leave room for the scroll bar beside them.
    if (height > getHeight())
    {
        const auto narrower = juce::jmax (0, width - viewport.getScrollBarThickness());
        height = page.heightFor (narrower);
        page.setSize (narrower, height);
    }
    else
    {
        page.setSize (width, height);
    }
}

std::unique_ptr<juce::AccessibilityHandler> DescriptionView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this,
                                                         juce::AccessibilityRole::staticText,
                                                         juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyText> (*this) });
}
