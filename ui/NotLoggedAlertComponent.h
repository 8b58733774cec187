#pragma once

#include "ui/BaseAlertComponent.h"

class AccountSession;

/** Orange banner: nobody is logged in. A click on it opens the login popup. */
class NotLoggedAlertComponent : public BaseAlertComponent
{
public:
    explicit NotLoggedAlertComponent (AccountSession&);

    juce::String getAlertText() const override;
    juce::Colour getAlertColour() const override;

    bool isClickable() const override { return true; }

    /** Opens the login popup. */
    void click() override;

    void mouseUp (const juce::MouseEvent&) override;

    /** Return or space on the banner opens the login popup, as a click does. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    AccountSession& account;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotLoggedAlertComponent)
};
