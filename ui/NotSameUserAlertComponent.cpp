/*
 * Supplies the fixed message and the opaque blue of the banner for another user's track.
 */
#include "ui/NotSameUserAlertComponent.h"

juce::String NotSameUserAlertComponent::getAlertText() const
{
    return "This track has been made from another user. This instance is in read-only mode.";
}

juce::Colour NotSameUserAlertComponent::getAlertColour() const { return juce::Colour (0xff3498dbu); }
