#include "ui/QrCodePopupComponent.h"

#include "BinaryData.h"
#include "net/ServiceUrls.h"
#include "model/AccountSession.h"
#include "sync/RequestRunner.h"
#include "sync/JsonMembers.h"
#include "sync/LoginCodeAnswer.h"
#include "ui/ComponentHelpers.h"
#include "ui/look/ButtonIcon.h"
#include "ui/look/ShownText.h"
#include "ui/look/VolsnapLookAndFeel.h"

namespace
{
    constexpr int closeButtonCorner = 30;
    constexpr int retryButtonWidth = 100;
    constexpr int closeButtonInset = 5;
    constexpr float borderThickness = 2.0f;

    const juce::Colour captionColour { juce::Colours::white };
    const juce::Colour borderColour { 0xff555555 };
}

QrCodePopupComponent::QrCodePopupComponent (AccountSession& accountToUse, LoginSettings& login, RequestRunner& requestsToUse, SyncScheduler& scheduler) :
    account (accountToUse),
    requests (requestsToUse),
    validationTimer (accountToUse, login, requestsToUse, scheduler)
{
    qrImage.setImagePlacement (juce::RectanglePlacement::centred);

    setButtonIcon (copyButton, BinaryData::clipboard_svg, BinaryData::clipboard_svgSize, "Copy to clipboard", false);

    copyButton.onClick = [this] {
        if (token.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (token);
    };

    closeButton.onClick = [this] { close(); };
    closeButton.setTitle ("Close");
    qrImage.setTitle ("Login QR code");
    spinner.setTitle ("Waiting for the login code");

    // While it is shown, the keyboard's Tab goes round its own buttons.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    retryButton.onClick = [this] { showQrCode(); };

    // A flat "X": white text, no face.
    closeButton.setColour (juce::TextButton::textColourOffId, captionColour);
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    copyButton.setColour (juce::ComboBox::outlineColourId, captionColour);

    for (auto* label : { &titleLabel, &codeCaption, &tokenLabel, &waitingLabel, &failureLabel })
    {
        label->setColour (juce::Label::textColourId, captionColour);
        label->setJustificationType (juce::Justification::centred);
    }

    // A code too long for its place ends in "..." rather than being squeezed sideways.
    tokenLabel.setMinimumHorizontalScale (1.0f);

    titleLabel.setText ("Authentication", juce::dontSendNotification);
    codeCaption.setText ("Code:", juce::dontSendNotification);
    waitingLabel.setText ("Awaiting validation...", juce::dontSendNotification);
    failureLabel.setText (failureText, juce::dontSendNotification);

    requestTemplate.header ("Content-Type", "application/json");
    showState();
}

void QrCodePopupComponent::close()
{
    setVisible (false);
    account.setLoginPopupShown (false);
}

bool QrCodePopupComponent::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;

    close();
    return true;
}

QrCodePopupComponent::~QrCodePopupComponent()
{
    abandonCode();
}

void QrCodePopupComponent::visibilityChanged()
{
    token.clear();
    codeFailed = false;

    if (! isVisible())
    {
        abandonCode();

        // Closed, it holds nothing of the last code, and its spinner stops turning.
        showState();
        return;
    }

    showQrCode();

    // The keyboard comes to the popup once, when it appears; later paints leave it where the user put it.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<QrCodePopupComponent> (this)] {
        if (safeThis != nullptr && safeThis->isShowing())
            safeThis->toFront (true);
    });
}

void QrCodePopupComponent::abandonCode()
{
    ++codeRequestNumber;
    requests.cancel (codeJobName);
    validationTimer.stopPolling();
}

bool QrCodePopupComponent::isRequestingCode() const
{
    return requests.isPending (codeJobName);
}

void QrCodePopupComponent::showQrCode()
{
    abandonCode();
    token.clear();
    codeFailed = false;

    // Every request gets a new id: 32 lowercase hexadecimal digits, no dashes.
    auto request = requestTemplate.post (serviceUrl ("/qrtoken/generate")).field ("request_id", juce::Uuid().toString());

    requests.run (
        codeJobName,
        [request, number = codeRequestNumber, safeThis = juce::Component::SafePointer<QrCodePopupComponent> (this)] (
            RequestCancellation& cancellation) mutable -> RequestJob::Completion {
            const auto body = LoginCodeAnswer::read (request.execute (&cancellation));

            // Abandoned: nobody waits for this answer any more.
            if (cancellation.isCancelled())
                return {};

            const auto stillWaiting = [safeThis, number] { return safeThis != nullptr && safeThis->codeRequestNumber == number && safeThis->isVisible(); };

            const RequestJob::Completion failed = [safeThis, stillWaiting] {
                if (stillWaiting())
                    safeThis->codeRequestFailed();
            };

            // A failed answer, or one we cannot show (see LoginCodeAnswer::read): the stored
            // answer stays as it was rather than poll for a code nobody sees.
            if (! body.has_value())
                return failed;

            // Decoded here, on the request pool: the message thread only shows the picture.
            return [safeThis, stillWaiting, body = *body, picture = LoginCodeAnswer::qrImage (*body)] {
                if (stillWaiting())
                    safeThis->receiveCodeAnswer (body, picture);
            };
        });

    showState();
}

void QrCodePopupComponent::receiveCodeAnswer (const nlohmann::json& answer, const juce::Image& picture)
{
    account.setQrLoginResponse (answer);
    applyCodeAnswer (answer, picture);
}

void QrCodePopupComponent::codeRequestFailed()
{
    codeFailed = true;
    showState();
}

void QrCodePopupComponent::applyCodeAnswer (const nlohmann::json& answer, const juce::Image& picture)
{
    if (const auto code = JsonMembers::text (JsonMembers::read (answer, "token")))
        token = *code;

    // The picture of an earlier code must never stand beside this one: scanning it would
    // confirm a code nobody polls for.
    qrImage.setImage ({});

    if (picture.isValid())
    {
        qrImage.setImage (picture);
        validationTimer.startPolling (LoginCodeAnswer::lifetime (answer, TokenValidatedTimer::defaultCodeLifetimeSeconds));
    }

    showState();
}

void QrCodePopupComponent::showState()
{
    showChild (*this, closeButton);
    showChild (*this, titleLabel);

    if (token.isNotEmpty())
    {
        qrImage.setDescription ("Scan it to confirm the login code " + token);
        tokenLabel.setText (ShownText::line (token), juce::dontSendNotification);

        for (auto* child : std::initializer_list<juce::Component*> { &qrImage, &codeCaption, &tokenLabel, &waitingLabel, &copyButton })
            showChild (*this, *child);
    }
    else
    {
        for (auto* child : std::initializer_list<juce::Component*> { &qrImage, &codeCaption, &tokenLabel, &waitingLabel, &copyButton })
            child->setVisible (false);
    }

    // Nothing is coming any more: the spinner stops, and the popup says why and offers to ask again.
    if (codeFailed)
    {
        spinner.setVisible (false);
        showChild (*this, failureLabel);
        showChild (*this, retryButton);
    }
    else
    {
        failureLabel.setVisible (false);
        retryButton.setVisible (false);

        // The spinner turns (and repaints) only while the popup can be seen.
        if (isVisible())
            showChild (*this, spinner);
        else
            spinner.setVisible (false);
    }

    // The "X" lies over the title's right end.
    closeButton.toFront (false);
}

void QrCodePopupComponent::paint (juce::Graphics& g)
{
    g.fillAll (VolsnapLookAndFeel::windowBackgroundColour());
    g.setColour (borderColour);
    g.drawRect (getLocalBounds().toFloat(), borderThickness);
}

void QrCodePopupComponent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;

    const auto margin = static_cast<float> (itemMargin);

    const auto fullWidthItem = [margin] (juce::Component& child, int height) {
        return juce::FlexItem (child).withHeight (static_cast<float> (height)).withMargin (margin);
    };

    const auto centredItem = [margin] (juce::Component& child, int width, int height) {
        return juce::FlexItem (child)
            .withWidth (static_cast<float> (width))
            .withHeight (static_cast<float> (height))
            .withAlignSelf (juce::FlexItem::AlignSelf::center)
            .withMargin (margin);
    };

    box.items.add (fullWidthItem (titleLabel, labelHeight));
    box.items.add (centredItem (qrImage, qrImageWidth, qrImageHeight));
    box.items.add (fullWidthItem (codeCaption, labelHeight));
    box.items.add (fullWidthItem (tokenLabel, labelHeight));
    box.items.add (centredItem (copyButton, copyButtonSize, copyButtonSize));
    box.items.add (fullWidthItem (waitingLabel, labelHeight).withFlex (1.0f));
    box.items.add (juce::FlexItem (spinner)
                       .withHeight (static_cast<float> (spinnerHeight))
                       .withMargin (static_cast<float> (spinnerMargin)));

    box.performLayout (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight())));

    // JUCE's V4 look draws its turning circle only into a square bar: keep the slot's centre square.
    const auto spinnerSlot = spinner.getBounds();
    const auto spinnerSide = juce::jmin (spinnerSlot.getWidth(), spinnerSlot.getHeight());
    spinner.setBounds (spinnerSlot.withSizeKeepingCentre (spinnerSide, spinnerSide));

    // A failed request leaves the picture's slot empty: the message takes it, the button sits under it.
    failureLabel.setBounds (qrImage.getBounds());
    retryButton.setBounds (codeCaption.getBounds().withSizeKeepingCentre (retryButtonWidth, labelHeight));

    closeButton.setBounds (getLocalBounds().removeFromTop (closeButtonCorner).removeFromRight (closeButtonCorner).reduced (closeButtonInset));
}
