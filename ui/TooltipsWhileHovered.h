#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/**
    Shows the tooltips of a component's children inside it (a plug-in has no window of its
    own for them), while the mouse is over the component.

    A juce::TooltipWindow looks where the mouse is eight times a second for as long as it
    exists, even when the mouse is far from the component; this keeps one only while the mouse
    is inside the component, where a tooltip can be wanted.

    Message thread only. The component outlives this.
*/
class TooltipsWhileHovered : private juce::MouseListener
{
public:
    explicit TooltipsWhileHovered (juce::Component& hovered);
    ~TooltipsWhileHovered() override;

    /** Whether a tooltip window watches the mouse now. */
    bool isWatching() const noexcept { return tooltips.has_value(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::Component& component;
    std::optional<juce::TooltipWindow> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipsWhileHovered)
};
