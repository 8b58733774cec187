#pragma once

#include "ui/BaseAlertComponent.h"

/** Blue banner: the bound project, version or track is gone from the service, so this instance is read-only. */
class TrackNotFoundAlertComponent : public BaseAlertComponent
{
public:
    TrackNotFoundAlertComponent() = default;

    juce::String getAlertText() const override;
    juce::Colour getAlertColour() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackNotFoundAlertComponent)
};
