/*
 * Declares a banner that overrides only the text and the colour and leaves the rest to
 * BaseAlertComponent.
 */
#pragma once

#include "ui/BaseAlertComponent.h"

/** Red banner: the service cannot be reached. */
class NoInternetAlertComponent : public BaseAlertComponent
{
public:
    NoInternetAlertComponent() = default;

    juce::String getAlertText() const override;
    juce::Colour getAlertColour() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoInternetAlertComponent)
};
