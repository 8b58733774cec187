/*
 * Supplies the banner's two fixed values, its message and its opaque red colour.
 */
#include "ui/NoInternetAlertComponent.h"

juce::String NoInternetAlertComponent::getAlertText() const
{
    return "Can't connect to Volsnap. Please check your Internet connection.";
}

juce::Colour NoInternetAlertComponent::getAlertColour() const { return juce::Colour (0xffff0000u); }
