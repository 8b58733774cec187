#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A full-width coloured strip with a one-line message, shown under the header to say why
    the plug-in cannot work normally. The editor decides which banner is visible.
*/
class BaseAlertComponent : public juce::Component
{
public:
    static constexpr int height = 35;

    virtual juce::String getAlertText() const = 0;
    virtual juce::Colour getAlertColour() const = 0;

    /** Whether the banner does something when clicked; assistive tools then present it as a button. */
    virtual bool isClickable() const { return false; }

    /** What a click on the banner does. */
    virtual void click() {}

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void resized() override {}

    /** Read as its message: a button that can be pressed when the banner is clickable, a text otherwise. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
