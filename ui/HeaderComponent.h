#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/StateRefresh.h"
#include "ui/StateView.h"

#include <optional>

class AccountSession;
class SessionBinding;

/**
    The bar at the top of the editor: the product name on the left and the account on the
    right, either a "Login" button or the user's e-mail address with a logout button.
*/
class HeaderComponent : public juce::Component,
                        public StateView,
                        private juce::ValueTree::Listener
{
public:
    static constexpr int height = 35;

    HeaderComponent (AccountSession&, SessionBinding&);
    ~HeaderComponent() override;

    /** Shows "Login", or the account's address with the logout button. */
    void showState() override;

    void resized() override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    /** The logged-in user's e-mail address when the account is to be shown, else nothing. */
    std::optional<juce::String> shownAccount() const;

    AccountSession& account;
    SessionBinding& binding;
    juce::Label titleLabel;
    juce::TextButton loginButton;
    juce::Label emailLabel;
    juce::DrawableButton logoutButton { "logoutButton", juce::DrawableButton::ImageFitted };

    StateRefresh stateRefresh { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
