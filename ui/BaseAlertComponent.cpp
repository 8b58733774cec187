#include "ui/BaseAlertComponent.h"

namespace
{
    constexpr float messageFontHeight = 14.0f;
}

void BaseAlertComponent::paint (juce::Graphics& g)
{
    g.fillAll (getAlertColour());

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (messageFontHeight));

    // One line; a message wider than the banner ends in an ellipsis rather than wrapping.
    g.drawText (getAlertText(), getLocalBounds().toFloat(), juce::Justification::centred, true);
}
