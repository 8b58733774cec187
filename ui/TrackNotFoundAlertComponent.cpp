/*
 * Supplies the fixed wording and the opaque blue that the alert base class asks for.
 */
#include "ui/TrackNotFoundAlertComponent.h"

juce::String TrackNotFoundAlertComponent::getAlertText() const
{
    return "The project, version or track has not been found on the server and may has been deleted. This plugin instance is in read-only mode to protect your data.";
}

juce::Colour TrackNotFoundAlertComponent::getAlertColour() const { return juce::Colour (0xff3498dbu); }
