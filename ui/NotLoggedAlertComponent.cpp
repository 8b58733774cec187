#include "ui/NotLoggedAlertComponent.h"

#include "model/AccountSession.h"

NotLoggedAlertComponent::NotLoggedAlertComponent (AccountSession& accountToUse) :
    account (accountToUse)
{
    // The whole banner is a button: say so under the mouse.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

juce::String NotLoggedAlertComponent::getAlertText() const { return "You are not logged. Click here to log in."; }

juce::Colour NotLoggedAlertComponent::getAlertColour() const { return juce::Colour (0xfff39c12u); }

bool NotLoggedAlertComponent::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey && key != juce::KeyPress::spaceKey)
        return false;

    click();
    return true;
}

void NotLoggedAlertComponent::click() { account.setLoginPopupShown (true); }

void NotLoggedAlertComponent::mouseUp (const juce::MouseEvent& event)
{
    // The release is reported to the banner that got the press, wherever the mouse is by then.
    if (event.eventComponent == this)
        click();
}
