/*
 * Draws the banner as a filled strip with centred white text, and describes it to assistive tools
 * through a handler built from the subclass's overrides for text and clicking.
 */
#include "ui/BaseAlertComponent.h"

namespace
{
    constexpr float messageFontHeight = 14.0f;
}

namespace
{
    class AlertAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit AlertAccessibilityHandler (BaseAlertComponent& bannerToWrap) :
            juce::AccessibilityHandler (bannerToWrap,
                                        bannerToWrap.isClickable() ? juce::AccessibilityRole::button
                                                                   : juce::AccessibilityRole::staticText,
                                        actionsOf (bannerToWrap)),
            banner (bannerToWrap)
        {
        }

        // Asked of the banner at each query, so a changed message is read as it now stands; role
        // and actions stay as they were when the handler was built.
        juce::String getTitle() const override { return banner.getAlertText(); }

    private:
        static juce::AccessibilityActions actionsOf (BaseAlertComponent& banner)
        {
            // A banner given the staticText role gets no press action, as both follow
            // isClickable().
            if (! banner.isClickable())
                return {};

            return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&banner] { banner.click(); });
        }

        BaseAlertComponent& banner;
    };
}

std::unique_ptr<juce::AccessibilityHandler> BaseAlertComponent::createAccessibilityHandler()
{
    return std::make_unique<AlertAccessibilityHandler> (*this);
}

void BaseAlertComponent::paint (juce::Graphics& g)
{
    g.fillAll (getAlertColour());

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (messageFontHeight));

    // One line; a message wider than the banner ends in an ellipsis rather than wrapping.
    g.drawText (getAlertText(), getLocalBounds().toFloat(), juce::Justification::centred, true);
}
