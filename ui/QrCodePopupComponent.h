#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include "net/ApiRequest.h"
#include "ui/SharpImageComponent.h"
#include "ui/StateView.h"
#include "ui/TokenValidatedTimer.h"

class AccountSession;
class LoginSettings;
class RequestRunner;
class SyncScheduler;

/**
    The login dialog: asks the service for a login code each time it becomes visible,
    shows the code as a QR picture and as text with a copy button, and polls until the
    code has been confirmed (TokenValidatedTimer), which logs in every instance.

    The code request, and the decoding of its picture, run in the background on the
    instance's request pool; the answer is shown when it arrives, if the popup still waits
    for it. Closing the popup abandons
    the request and ends the polling.
*/
class QrCodePopupComponent : public juce::Component,
                             public StateView
{
public:
    static constexpr int popupWidth = 220;

    // The column's rows, each with its margin on every side.
    static constexpr int itemMargin = 5;
    static constexpr int labelHeight = 30;
    static constexpr int qrImageWidth = 190;
    static constexpr int qrImageHeight = 200;
    static constexpr int copyButtonSize = 22;
    static constexpr int spinnerHeight = 50;
    static constexpr int spinnerMargin = 15;

    /** Tall enough for every row at its own size: title, picture, "Code:", the code, the
        copy button, "Awaiting validation..." and the spinner. */
    static constexpr int popupHeight = 4 * (labelHeight + 2 * itemMargin)
                                       + (qrImageHeight + 2 * itemMargin)
                                       + (copyButtonSize + 2 * itemMargin)
                                       + (spinnerHeight + 2 * spinnerMargin);

    /** What the popup says when the service gave no login code, above the button that asks again. */
    static constexpr const char* failureText = "Could not get a login code from Volsnap.";
    static constexpr const char* retryText = "Try again";

    QrCodePopupComponent (AccountSession&, LoginSettings&, RequestRunner&, SyncScheduler&);
    ~QrCodePopupComponent() override;

    /** Asks the service for a new login code, in the background. */
    void showQrCode();

    /** Shows the code and its picture, the spinner while a code is awaited, or why none came. */
    void showState() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Hides the popup and tells the account session, as "X" does. */
    void close();

    /** Escape anywhere in the popup closes it. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Whether the confirmation of the shown code is being polled for. */
    bool isAwaitingValidation() const { return validationTimer.isPolling(); }

    /** Whether a code request waits for its answer. */
    bool isRequestingCode() const;

    /** Whether the last code request failed: the popup says so and offers to ask again. */
    bool hasCodeFailed() const { return codeFailed; }

    /** The name of the code request's job. */
    static constexpr const char* codeJobName = "Login code";

private:
    /** Message thread: stores a successful code answer and shows it with its picture,
        already decoded (invalid when the answer has none that can be shown). */
    void receiveCodeAnswer (const nlohmann::json& answer, const juce::Image& picture);

    /** Drops the code request in flight and ends the polling. */
    void abandonCode();

    /** Shows the code and the picture of a successful answer, and starts polling once a picture is shown. */
    void applyCodeAnswer (const nlohmann::json& answer, const juce::Image& picture);

    /** Message thread: the service gave no code that can be shown. */
    void codeRequestFailed();

    AccountSession& account;
    RequestRunner& requests;
    juce::Label titleLabel;
    juce::TextButton closeButton { "X" };
    SharpImageComponent qrImage;
    juce::String token;
    juce::DrawableButton copyButton { "copyTokenButton", juce::DrawableButton::ImageFitted };
    juce::Label codeCaption;
    juce::Label tokenLabel;
    juce::Label waitingLabel;
    juce::Label failureLabel;
    juce::TextButton retryButton { retryText };
    bool codeFailed = false;

    /** Never written: a value outside 0 to 1 keeps the spinner turning, without a percentage. */
    double spinnerProgress = -1.0;
    juce::ProgressBar spinner { spinnerProgress };

    TokenValidatedTimer validationTimer;
    ApiRequest requestTemplate;

    /** Counts code requests: only the answer to the latest one is shown. */
    juce::uint64 codeRequestNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QrCodePopupComponent)
};
