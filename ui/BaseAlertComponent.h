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

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void resized() override {}
};
