#include "ui/HeaderComponent.h"

#include "BinaryData.h"
#include "model/AccountSession.h"
#include "model/SessionBinding.h"
#include "sync/JsonMembers.h"
#include "ui/ComponentHelpers.h"
#include "ui/StatusFlags.h"
#include "ui/look/ButtonIcon.h"
#include "ui/look/ShownText.h"

namespace
{
    constexpr float titleFontHeight = 22.0f;
    constexpr float itemMargin = 5.0f;
    constexpr float controlHeight = 22.0f;
    constexpr float emailMinimumWidth = 100.0f;
    constexpr float logoutButtonSize = 22.0f;
    constexpr float loginButtonWidth = 50.0f;

    const juce::Colour captionColour { juce::Colours::white };
}

HeaderComponent::HeaderComponent (AccountSession& accountToShow, SessionBinding& bindingToWatch) :
    account (accountToShow), binding (bindingToWatch)
{
    titleLabel.setText ("Volsnap", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (titleFontHeight).boldened());
    titleLabel.setColour (juce::Label::textColourId, captionColour);
    titleLabel.setJustificationType (juce::Justification::left);

    emailLabel.setColour (juce::Label::textColourId, captionColour);
    emailLabel.setJustificationType (juce::Justification::right);

    // An address too long for its place ends in "..." rather than being squeezed sideways.
    emailLabel.setMinimumHorizontalScale (1.0f);

    // Flat text on the black bar: no face and no outline.
    loginButton.setColour (juce::TextButton::textColourOffId, captionColour);
    loginButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    loginButton.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    loginButton.setButtonText ("Login");
    loginButton.onClick = [this] { account.setLoginPopupShown (true); };

    setButtonIcon (logoutButton, BinaryData::logout_svg, BinaryData::logout_svgSize, "Logout", false);
    logoutButton.onClick = [this] { account.logout(); };

    binding.state().addListener (this);
    showState();
}

HeaderComponent::~HeaderComponent() { binding.state().removeListener (this); }

void HeaderComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { stateRefresh.postRefresh(); }

// A host restoring a session swaps the whole tree, which no property change announces.
void HeaderComponent::valueTreeRedirected (juce::ValueTree&) { stateRefresh.postRefresh(); }

// Empty when the internet flag or the logged flag is not true, or when the user data holds no
// email as text. A user who is logged in but offline therefore sees the login button.
std::optional<juce::String> HeaderComponent::shownAccount() const
{
    const StatusFlags flags (account);

    if (! flags.isTrue (StatusFlags::internet) || ! flags.isTrue (StatusFlags::logged))
        return std::nullopt;

    // An address of another type than text is treated as missing rather than shown garbled.
    return JsonMembers::text (JsonMembers::read (JsonMembers::read (account.copyUserData(), "user"), "email"));
}

void HeaderComponent::showState()
{
    showChild (*this, titleLabel);

    if (const auto email = shownAccount())
    {
        emailLabel.setText (ShownText::line (*email), juce::dontSendNotification);
        showChild (*this, emailLabel);
        showChild (*this, logoutButton);
        loginButton.setVisible (false);
    }
    else
    {
        showChild (*this, loginButton);
        emailLabel.setVisible (false);
        logoutButton.setVisible (false);
    }
}

void HeaderComponent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::center;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;

    box.items.add (juce::FlexItem (titleLabel).withFlex (1.0f).withMargin (itemMargin));

    // The account is asked again rather than the labels' visibility, so only the controls of the
    // current case take up room.
    if (shownAccount().has_value())
    {
        box.items.add (juce::FlexItem (emailLabel)
                           .withMinWidth (emailMinimumWidth)
                           .withHeight (controlHeight)
                           .withFlex (1.0f)
                           .withMargin (itemMargin));
        box.items.add (juce::FlexItem (logoutButton)
                           .withWidth (logoutButtonSize)
                           .withHeight (logoutButtonSize)
                           .withMargin (itemMargin));
    }
    else
    {
        // The login button takes 50 plus margins of 5 on both sides; in a header 600 wide that
        // leaves the title 530, from 5 to 535.
        box.items.add (juce::FlexItem (loginButton)
                           .withWidth (loginButtonWidth)
                           .withHeight (controlHeight)
                           .withMargin (itemMargin));
    }

    box.performLayout (getLocalBounds().toFloat());
}
