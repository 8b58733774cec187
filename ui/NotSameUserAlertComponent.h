#pragma once

#include "ui/BaseAlertComponent.h"

/** Blue banner: the bound track belongs to another user, so this instance is read-only. */
class NotSameUserAlertComponent : public BaseAlertComponent
{
public:
    NotSameUserAlertComponent() = default;

    juce::String getAlertText() const override;
    juce::Colour getAlertColour() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotSameUserAlertComponent)
};
