/*
 * Exercises the login code popup against a reference service whose answers a test can delay,
 * replace or drop. Making the hidden popup visible sends a POST for a code. The answer comes back
 * through the message loop, so the fixture's helpers pump messages before the checks look at
 * labels, picture and buttons. Besides the screen, the tests compare two further results: the
 * answer stored in the processor and whether the popup is polling for validation. A fault has to
 * be set before the popup is shown, and the popup has to be hidden before it can be shown again.
 */
#include "helpers/ComponentTesting.h"
#include "helpers/CustomAnswer.h"
#include "helpers/LoginCodeFlow.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/UnansweredPort.h"
#include "net/InputLimits.h"
#include "service/ImageFiles.h"
#include "service/QrCodeImage.h"
#include "sync/DecoderSlots.h"
#include "ui/QrCodePopupComponent.h"

#include <regex>

namespace
{
    using Fault = ReferenceService::Fault;
    using namespace ComponentTesting;

    constexpr const char* generatePath = "/qrtoken/generate";

    class QrCodePopupTest : public ProcessorTest
    {
    protected:
        // Members are initialised before this body runs, so the popup already exists, still
        // hidden, when the processor is told to open it. The close button's test relies on this
        // state to see it go back to false.
        QrCodePopupTest() { processor.openLoginPopup(); }

        // The popup is built from the processor's own parts, so it goes before the base fixture is
        // torn down. Resetting a pointer that a test has already emptied does nothing.
        ~QrCodePopupTest() override { popup.reset(); }

        // Returns what the service has recorded so far in this test, oldest first. The count keeps
        // growing across reopenings, so callers compare it with an earlier count or index from it.
        std::vector<ReferenceService::RecordedRequest> codeRequests() { return service().requestsTo ("POST", generatePath); }

        /** Shows the popup, as the editor does, and waits until its code request has been answered. */
        void open()
        {
            // Counted before the popup is shown, because showing it is what sends the request.
            const auto before = codeRequests().size();
            popup->setVisible (true);
            // Both conditions are needed: the service can have recorded the request while its
            // answer is still on the way back. A failed ASSERT here leaves just this helper, and
            // the calling test goes on.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return codeRequests().size() == before + 1 && ! popup->isRequestingCode(); }));
            drainMessages();
            settle (*popup);
        }

        // Does not wait for a request in flight; a test that closes early has to wait for that
        // itself.
        void close()
        {
            popup->setVisible (false);
            settle (*popup);
        }

        /** The visible label showing exactly this text, or nullptr. */
        juce::Label* shownLabel (const juce::String& text)
        {
            // isVisible() reads the label's own flag, not its parents', so this also works while
            // the popup itself is hidden. A label that has the text but is hidden counts as not
            // shown.
            auto* label = findChild<juce::Label> (*popup, [&] (juce::Label& l) { return l.getText() == text; });
            return label != nullptr && label->isVisible() ? label : nullptr;
        }

        // Dereferences without a check, so the popup must have its image component even while no
        // picture is shown.
        juce::ImageComponent& qrImage() { return *findChild<juce::ImageComponent> (*popup); }

        bool pictureShown()
        {
            // Visible is not enough: a component without an image would pass, so the image must be
            // valid too.
            auto* image = findChild<juce::ImageComponent> (*popup);
            return image != nullptr && image->isVisible() && image->getImage().isValid();
        }

        /** Whether the popup shows a code, with everything that goes with it. */
        bool codeShown (const juce::String& code)
        {
            // The picture is deliberately not part of this check, because a code can be shown
            // without one. Tests that expect a picture also ask pictureShown().
            auto* copyButton = findNamedChild<juce::DrawableButton> (*popup, "copyTokenButton");
            return shownLabel (code) != nullptr && shownLabel ("Code:") != nullptr
                   && shownLabel ("Awaiting validation...") != nullptr && copyButton != nullptr && copyButton->isVisible();
        }

        /** Whether the popup shows no code: neither the code's texts nor its picture. */
        bool noCodeShown()
        {
            // Requiring the title keeps this from passing on a popup that shows nothing at all.
            return shownLabel ("Authentication") != nullptr && shownLabel ("Code:") == nullptr
                   && shownLabel ("Awaiting validation...") == nullptr && ! pictureShown();
        }

        /** Whether the popup shows only its frame: title, "X" and the spinner. */
        bool waitingForCode()
        {
            // The spinner is what tells waiting from the closed and failed states, which show no
            // code either.
            return noCodeShown() && isShown<juce::ProgressBar> (*popup) && ! failureShown();
        }

        juce::TextButton* retryButton()
        {
            // Matched by its text, because the close button is a TextButton as well.
            return findChild<juce::TextButton> (*popup, [] (juce::TextButton& b) { return b.getButtonText() == QrCodePopupComponent::retryText; });
        }

        /** Whether the popup says that no code could be had and offers to ask again, the spinner stopped. */
        bool failureShown()
        {
            auto* retry = retryButton();
            return shownLabel (QrCodePopupComponent::failureText) != nullptr && retry != nullptr && retry->isVisible()
                   && ! isShown<juce::ProgressBar> (*popup);
        }

        static juce::String storedCode (VolsnapPluginAudioProcessor& p)
        {
            // The token must be a string: get<std::string>() throws for a number or null.
            return juce::String (LoginCodeFlow::stored (p)["token"].get<std::string>());
        }

        static Fault answer (int status, const std::string& body) { return customAnswer (status, body); }

        /** The bounds of the light pixels within the area: where a QR picture was drawn on the black panel. */
        static juce::Rectangle<int> lightArea (const juce::Image& image, juce::Rectangle<int> area)
        {
            // Stays empty until the first light pixel, which replaces it; later ones widen it.
            // Light pixels at (15, 50) and (204, 239) give x 15, y 50 and a size of 190 x 190.
            // Without any light pixel the result is empty.
            juce::Rectangle<int> found;

            for (auto y = area.getY(); y < area.getBottom(); ++y)
                for (auto x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                        found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });

            return found;
        }

        // Takes the length from the string rather than from a terminator, so zero bytes inside a
        // PNG are kept.
        static std::string base64 (const std::string& bytes) { return juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString(); }

        // Must be declared before the popup, whose initialiser uses it: members are initialised in
        // the order of their declaration.
        VolsnapPluginAudioProcessor& processor = makeProcessor();
        // The popup gets its size here but is not made visible, so each test decides when the
        // first request goes out and can set a fault beforehand.
        std::unique_ptr<QrCodePopupComponent> popup = [this] {
            auto component = std::make_unique<QrCodePopupComponent> (processor.account, processor.login, processor.requests, processor.scheduler);
            component->setBounds (0, 0, QrCodePopupComponent::popupWidth, QrCodePopupComponent::popupHeight);
            return component;
        }();
    };
}

TEST_F (QrCodePopupTest, OpeningRequestsACodeAndShowsItsPictureAndTextThenPolls)
{
    // Building and sizing the popup must not ask for a code yet.
    EXPECT_FALSE (popup->isVisible());
    EXPECT_TRUE (codeRequests().empty());

    open();

    const auto requests = codeRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/json");
    EXPECT_FALSE (requests[0].hasHeader ("Authorization"));
    const auto requestId = nlohmann::json::parse (requests[0].body)["request_id"].get<std::string>();
    EXPECT_TRUE (std::regex_match (requestId, std::regex ("[0-9a-f]{32}"))) << requestId;

    const auto code = storedCode (processor);
    // The stored id is the one that was sent, which ties the stored answer to this request.
    EXPECT_EQ (LoginCodeFlow::stored (processor)["request_id"], requestId);
    EXPECT_TRUE (codeShown (code));
    EXPECT_TRUE (pictureShown());
    EXPECT_TRUE (popup->isAwaitingValidation());

    // The picture's slot is 190 x 200 and centred, above "Code:" and the code.
    const auto slot = qrImage().getBounds();
    EXPECT_EQ (slot.getWidth(), 190);
    EXPECT_EQ (slot.getHeight(), 200);
    EXPECT_EQ (slot.getCentreX(), QrCodePopupComponent::popupWidth / 2);
    EXPECT_GT (shownLabel ("Code:")->getY(), slot.getBottom());
    EXPECT_GT (shownLabel (code)->getY(), shownLabel ("Code:")->getY());

    // The square QR picture (light with dark modules) fills the slot's width, centred.
    const auto image = render (*popup);
    // A 190-pixel square in a slot 200 high leaves 5 pixels of black panel above and below, so the
    // light area is smaller than the slot but has the same centre.
    const auto drawn = lightArea (image, slot);
    EXPECT_NEAR (drawn.getWidth(), 190, 1);
    EXPECT_NEAR (drawn.getHeight(), 190, 1);
    EXPECT_NEAR (drawn.getCentreY(), slot.getCentreY(), 1);
    // A plain white square would pass the size checks above. Asking for over 1000 dark pixels out
    // of about 36100 shows that modules were drawn.
    EXPECT_GT (countPixels (image, drawn, near (juce::Colours::black, 60)), 1000);
}

TEST_F (QrCodePopupTest, TheQrPictureKeepsSharpModuleEdgesAtEveryDisplayScale)
{
    open();
    ASSERT_TRUE (pictureShown());
    const auto slot = qrImage().getBounds();

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = popup->createComponentSnapshot (popup->getLocalBounds(), true, scale);
        // At scale 1.5 the slot starts at 22.5 and 67.5, so its edges fall between pixels. Taking
        // 2 pixels off each side keeps those edges out of the count.
        const auto area = (slot.toFloat() * scale).toNearestInt().reduced (2);

        // Every pixel is a module's black or the background's white: nothing smeared between them.
        const auto all = countPixels (image, area, [] (juce::Colour) { return true; });
        const auto grey = countPixels (image, area, [] (juce::Colour c) { return c.getBrightness() > 0.2f && c.getBrightness() < 0.8f; });
        // At scale 1 the area is 186 x 196, or 36456 pixels, so more than 3645 must be black and
        // fewer than 182 grey. The black strips above and below the square give only about 1100,
        // so modules must supply the rest.
        EXPECT_GT (countPixels (image, area, near (juce::Colours::black, 30)), all / 10);
        EXPECT_LT (grey, all / 200) << grey << " of " << all;
    }
}

TEST_F (QrCodePopupTest, ReopeningRequestsANewCodeThatReplacesTheFirst)
{
    open();
    // Read before reopening, because the second answer replaces the stored one.
    const auto firstCode = storedCode (processor);
    close();

    // Closed, it keeps nothing of the first code, and its spinner stops turning.
    EXPECT_TRUE (noCodeShown());
    EXPECT_FALSE (failureShown());
    EXPECT_FALSE (isShown<juce::ProgressBar> (*popup));

    open();
    const auto secondCode = storedCode (processor);

    const auto requests = codeRequests();
    ASSERT_EQ (requests.size(), 2u);
    const auto firstId = nlohmann::json::parse (requests[0].body)["request_id"];
    const auto secondId = nlohmann::json::parse (requests[1].body)["request_id"];
    EXPECT_NE (firstId, secondId);
    EXPECT_EQ (LoginCodeFlow::stored (processor)["request_id"], secondId);

    EXPECT_NE (firstCode, secondCode);
    EXPECT_TRUE (codeShown (secondCode));
    EXPECT_EQ (shownLabel (firstCode), nullptr);
}

TEST_F (QrCodePopupTest, AnAnswerThatCannotBeShownSaysSoAndOffersToAskAgain)
{
    Fault dropped;
    dropped.dropConnection = true;
    Fault notJson;
    notJson.status = 200;
    notJson.body = Fault::Body::notJson;
    // A valid picture, so the cases that carry it fail for another reason: the 500 status,
    // although the body is complete, or the token's type.
    const auto picture = base64 (ReferenceService::makePng (40, 40));

    const std::pair<const char*, Fault> faults[] {
        { "server error", answer (500, R"({"token":"ABCD-1234","qrcode":")" + picture + R"(","request_id":"r"})") },
        { "not found", answer (404, "{}") },
        { "no answer", dropped },
        { "not JSON", notJson },
        { "a JSON array", answer (200, R"(["ABCD-1234"])") },
        { "a code that is a number", answer (200, R"({"token":1234,"qrcode":")" + picture + R"(","request_id":"r"})") },
        { "a picture that is a number", answer (200, R"({"token":"ABCD-1234","qrcode":17,"request_id":"r"})") },
        { "a picture that is an object", answer (201, R"({"token":"ABCD-1234","qrcode":{},"request_id":"r"})") },
    };

    const nlohmann::json earlierAnswer { { "token", "EARLIER" }, { "request_id", "r-0" } };

    for (const auto& [name, fault] : faults)
    {
        SCOPED_TRACE (name);
        // Stored anew for each case, so the comparison below shows that the failed answer did not
        // overwrite it.
        LoginCodeFlow::store (processor, earlierAnswer);
        service().setFault ("POST", generatePath, fault);

        open();

        EXPECT_TRUE (noCodeShown());
        EXPECT_TRUE (failureShown());
        EXPECT_TRUE (popup->hasCodeFailed());
        EXPECT_EQ (LoginCodeFlow::stored (processor), earlierAnswer);
        EXPECT_FALSE (popup->isAwaitingValidation());
        // Needed before the next round: setting a visible component visible again changes nothing,
        // so open() would wait for a request that is not sent.
        close();
    }
}

TEST_F (QrCodePopupTest, TryingAgainAsksForANewCodeInTheSamePopup)
{
    service().setFault ("POST", generatePath, answer (503, "{}"));
    open();
    ASSERT_TRUE (failureShown());

    // The service is back: the button asks again, with a new id, and the popup shows the code.
    service().clearFaults();
    // One request has been made by now, so before is 1: requests[0] is the failed one and
    // requests[1] the new attempt.
    const auto before = codeRequests().size();
    retryButton()->triggerClick();
    // The same wait as in open(), which can't be used here because the popup is already visible.
    // triggerClick() posts the click, so the request goes out while messages are pumped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return codeRequests().size() == before + 1 && ! popup->isRequestingCode(); }));
    drainMessages();
    settle (*popup);

    const auto requests = codeRequests();
    EXPECT_NE (nlohmann::json::parse (requests[before - 1].body)["request_id"],
               nlohmann::json::parse (requests[before].body)["request_id"]);
    EXPECT_TRUE (popup->isVisible());
    EXPECT_FALSE (failureShown());
    EXPECT_TRUE (codeShown (storedCode (processor)));
    EXPECT_TRUE (pictureShown());
    EXPECT_TRUE (popup->isAwaitingValidation());

    // Reopening after a failure asks again too, and the failure is not shown meanwhile.
    close();
    service().setFault ("POST", generatePath, answer (500, "{}"));
    open();
    ASSERT_TRUE (failureShown());
    close();
    EXPECT_FALSE (popup->hasCodeFailed());
}

TEST_F (QrCodePopupTest, TheFailureMessageAndItsButtonTakeThePicturesPlace)
{
    service().setFault ("POST", generatePath, answer (500, "{}"));
    open();
    ASSERT_TRUE (failureShown());

    auto* message = shownLabel (QrCodePopupComponent::failureText);
    auto* retry = retryButton();
    const auto image = render (*popup);

    // The picture's slot (the picture itself is not shown without a code).
    EXPECT_EQ (message->getBounds(), juce::Rectangle<int> (15, 45, 190, 200));
    EXPECT_GT (countPixels (image, message->getBounds(), near (juce::Colours::white)), 0) << "the message is drawn";
    EXPECT_GT (retry->getY(), message->getBottom());
    EXPECT_NEAR (retry->getBounds().getCentreX(), QrCodePopupComponent::popupWidth / 2, 1);
    EXPECT_TRUE (popup->getLocalBounds().contains (retry->getBounds()));
}

TEST_F (QrCodePopupTest, EveryRowHasItsOwnSizeAndTheCopyButtonIsFullSize)
{
    open();
    ASSERT_TRUE (codeShown (storedCode (processor)));

    auto* copyButton = findNamedChild<juce::DrawableButton> (*popup, "copyTokenButton");
    auto* spinner = findChild<juce::ProgressBar> (*popup);
    // Rows follow one another with a gap of 10: the title ends at 35 and the picture starts at 45,
    // ends at 245, and "Code:" starts at 255. The spinner is the exception, 20 below the row that
    // ends at 397.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> rows {
        { shownLabel ("Authentication"), { 5, 5, 210, 30 } },
        { &qrImage(), { 15, 45, 190, 200 } },
        { shownLabel ("Code:"), { 5, 255, 210, 30 } },
        { shownLabel (storedCode (processor)), { 5, 295, 210, 30 } },
        { copyButton, { 99, 335, 22, 22 } },
        { shownLabel ("Awaiting validation..."), { 5, 367, 210, 30 } },
        { spinner, { 85, 417, 50, 50 } },
    };

    for (const auto& [row, bounds] : rows)
    {
        // Checked before it is dereferenced. The bounds are printed because they are what
        // identifies the missing row.
        ASSERT_NE (row, nullptr) << bounds.toString();
        EXPECT_EQ (row->getBounds(), bounds);
    }

    EXPECT_EQ (QrCodePopupComponent::popupHeight, 482);
    EXPECT_EQ (spinner->getBottom() + 15, QrCodePopupComponent::popupHeight) << "the last row ends at the bottom";
}

// Polling depends on a usable picture, not on the code: here the code appears and can be copied,
// yet no polling starts. The answer is stored whole all the same.
TEST_F (QrCodePopupTest, ACodeWithoutAUsablePictureIsShownWithoutPolling)
{
    // Valid Base64 of a valid PNG, which the first three cases each spoil in one way. Padded
    // Base64 has a length divisible by four, so a single added character breaks that.
    const auto png = base64 (ReferenceService::makePng (40, 40));

    const std::pair<const char*, std::string> pictures[] {
        { "a line break inside", png.substr (0, 20) + "\n" + png.substr (20) },
        { "a data: prefix", "data:image/png;base64," + png },
        { "a length that is not a multiple of four", png + "A" },
        { "text that is no image", base64 ("not an image at all") },
        { "fewer than five bytes", base64 ("GIF8") },
        { "null", "" },
    };

    for (const auto& [name, picture] : pictures)
    {
        SCOPED_TRACE (name);
        // The case's name selects a JSON null; an empty string would be a different answer.
        const auto qrcode = std::string (name) == "null" ? nlohmann::json() : nlohmann::json (picture);
        const nlohmann::json body { { "token", "WXYZ-5678" }, { "qrcode", qrcode }, { "request_id", "r-1" } };
        service().setFault ("POST", generatePath, answer (200, body.dump()));

        open();

        EXPECT_TRUE (codeShown ("WXYZ-5678"));
        EXPECT_FALSE (pictureShown());
        EXPECT_FALSE (popup->isAwaitingValidation());
        EXPECT_EQ (LoginCodeFlow::stored (processor), body);
        close();
    }
}

TEST_F (QrCodePopupTest, AQrPictureLargerThanAQrCodeNeedsIsRefusedAndTheCodeStillShown)
{
    using refservice::QrCodeImage;
    constexpr auto side = InputLimits::maximumQrCodeSide;
    const std::string address = "https://volsnap.example/confirm?code=WXYZ-5678";

    // One colour compresses to almost nothing: a thin strip of as many pixels as the bound allows.
    const auto plainPng = [] (int width, int height) {
        // Three bytes a pixel, all 0xff for white. The factors are widened to size_t first, so the
        // product is not computed in int.
        return refservice::ImageFiles::encodePng (refservice::ImageFiles::Pixels (size_t (width) * size_t (height) * 3, 0xff), width, height);
    };

    // Drawn one pixel a module, the code is as wide as it has modules (its IHDR says so).
    const auto onePixelModules = QrCodeImage::png (address, 1);
    // A PNG's width is a big-endian number in bytes 16 to 19, after the 8-byte signature and the
    // chunk's length and type. The low two bytes are enough below 65536: 0x00 and 0x29 would give
    // 41. The casts keep a byte above 127 from turning negative.
    const auto modules = (juce::uint8 (onePixelModules[18]) << 8) | juce::uint8 (onePixelModules[19]);
    // Rounded down, so that modules times this size does not exceed the side. With 41 modules, a
    // side of 1000 would give 24 and a picture 984 pixels wide.
    const auto largestModules = side / modules;

    // The cases lie on both sides of separate limits. The strip has no more pixels than the
    // largest square but twice its width, and the last file is a small valid picture made too long
    // by zero bytes added after it.
    const struct
    {
        const char* name;
        std::string file;
        // Expected of both the picture and the polling; the code's text is shown in either case.
        bool shown;
    } pictures[] {
        { "a QR code as the service draws it", QrCodeImage::png (address), true },
        { "a QR code at the largest size allowed", QrCodeImage::png (address, largestModules), true },
        { "a square of the largest side allowed", plainPng (side, side), true },
        { "a QR code of 128-pixel modules, 27 megapixels in a few kilobytes", QrCodeImage::png (address, 128), false },
        { "a square one pixel wider and taller than allowed", plainPng (side + 1, side + 1), false },
        { "a strip longer than a QR code's side, within its pixels", plainPng (side * 2, side / 2), false },
        { "a small picture in a file longer than allowed",
          QrCodeImage::png (address) + std::string (size_t (InputLimits::maximumQrCodeBytes), '\0'),
          false },
    };

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.name);
        const nlohmann::json body { { "token", "WXYZ-5678" }, { "qrcode", base64 (picture.file) }, { "request_id", "r-1" } };
        service().setFault ("POST", generatePath, answer (200, body.dump()));

        open();

        // Without its picture the popup offers the code as text, as for an answer without one.
        EXPECT_TRUE (codeShown ("WXYZ-5678"));
        EXPECT_EQ (pictureShown(), picture.shown);
        EXPECT_EQ (popup->isAwaitingValidation(), picture.shown);
        EXPECT_EQ (LoginCodeFlow::stored (processor), body);
        close();
    }
}

TEST_F (QrCodePopupTest, TheQrPictureIsDecodedInTheBackgroundBeforeItReachesThePopup)
{
    // Every decoder slot taken: a picture can be decoded only where no slot is needed, on
    // the message thread, until they are given back.
    auto& slots = DecoderSlots::shared();
    // Owns the slots, so they are given back even if an ASSERT leaves the test early. Otherwise
    // later tests could wait for them in vain.
    std::vector<std::unique_ptr<DecoderSlots::Slot>> taken;

    for (auto i = 0; i < slots.size(); ++i)
        taken.push_back (std::make_unique<DecoderSlots::Slot> (slots));

    // Not open(), which waits for the request to end, and it can't end while the slots are taken.
    popup->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return codeRequests().size() == 1; }));

    // The answer is in, but it waits with its picture for a slot on the request pool.
    constexpr int answeredLongAgoMs = 1000;
    // Here the timeout is the expected outcome: a full second passes without a picture. One that
    // appears sooner was decoded without a slot.
    EXPECT_FALSE (pumpMessagesUntil ([&] { return pictureShown(); }, answeredLongAgoMs));
    // The request counts as running until its picture has been decoded, not merely until the
    // answer has arrived.
    EXPECT_TRUE (popup->isRequestingCode());
    EXPECT_TRUE (waitingForCode());

    taken.clear();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! popup->isRequestingCode(); }));
    drainMessages();
    settle (*popup);
    EXPECT_TRUE (pictureShown());
    EXPECT_TRUE (codeShown (storedCode (processor)));
    EXPECT_TRUE (popup->isAwaitingValidation());
}

TEST_F (QrCodePopupTest, ACodeIsDrawnWithoutBidirectionalControlsAndStoredAsItCame)
{
    // Holds U+202E before the digits, U+202C after them and the zero-width U+200B before the
    // letters. Dropping these three leaves "4321-DCBA", in the order in which the characters are
    // stored.
    const auto code = juce::String::fromUTF8 ("\u202E4321\u202C-\u200BDCBA");
    const nlohmann::json body { { "token", code.toStdString() }, { "qrcode", base64 (ReferenceService::makePng (40, 40)) }, { "request_id", "r-1" } };
    service().setFault ("POST", generatePath, answer (200, body.dump()));

    open();

    EXPECT_TRUE (codeShown ("4321-DCBA"));
    // The stored token keeps the controls; they are removed for display alone.
    EXPECT_EQ (storedCode (processor), code);
}

TEST_F (QrCodePopupTest, ANewCodeWithoutAUsablePictureNeverShowsTheEarlierCodesPicture)
{
    // A real picture has to be on show first, or there would be nothing that could wrongly remain.
    open();
    ASSERT_TRUE (pictureShown());
    close();

    const nlohmann::json body { { "token", "WXYZ-5678" }, { "qrcode", "not base64 at all" }, { "request_id", "r-2" } };
    service().setFault ("POST", generatePath, answer (200, body.dump()));
    open();

    EXPECT_TRUE (codeShown ("WXYZ-5678"));
    EXPECT_FALSE (pictureShown());
    EXPECT_FALSE (popup->isAwaitingValidation());
}

// The reverse of a code without a picture: a usable picture is enough to start polling, but
// without a token neither the picture nor the texts appear and the spinner stays.
TEST_F (QrCodePopupTest, APictureWithoutACodeStartsPollingButShowsNothing)
{
    const nlohmann::json body { { "qrcode", base64 (ReferenceService::makePng (40, 40)) }, { "request_id", "r-1" } };
    service().setFault ("POST", generatePath, answer (200, body.dump()));

    open();

    EXPECT_TRUE (waitingForCode());
    EXPECT_TRUE (popup->isAwaitingValidation());
}

TEST_F (QrCodePopupTest, TheCopyButtonPutsExactlyTheShownCodeOnTheClipboard)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "The clipboard needs an X display: run the tests under scripts/with-display.";

    open();
    const auto code = storedCode (processor);
    // Used again after the popup has been closed and reopened, so the popup must keep this button
    // rather than make a new one.
    auto* copyButton = findNamedChild<juce::DrawableButton> (*popup, "copyTokenButton");
    ASSERT_NE (copyButton, nullptr);
    EXPECT_EQ (copyButton->getTooltip(), "Copy to clipboard");

    // Puts a known other text there first, so a click that copies nothing can't pass on what an
    // earlier run left behind.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    copyButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), code);

    // Without a code (the next request failed), a click leaves the clipboard alone.
    close();
    service().setFault ("POST", generatePath, answer (500, "{}"));
    open();
    ASSERT_TRUE (noCodeShown());

    // Overwrites the first code, so the check below would notice a click that copied it again.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    copyButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "something else");
}

TEST_F (QrCodePopupTest, TheCloseButtonHidesThePopupRefreshesAndEndsPolling)
{
    open();
    auto* closeButton = findChild<juce::TextButton> (*popup, [] (juce::TextButton& b) { return b.getButtonText() == "X"; });
    ASSERT_NE (closeButton, nullptr);
    EXPECT_EQ (closeButton->getBounds(), juce::Rectangle<int> (QrCodePopupComponent::popupWidth - 25, 5, 20, 20));

    // Taken before the click, because the check is that the value changes, whatever it was.
    const auto triggerBefore = triggerOf (processor);
    closeButton->triggerClick();
    pumpMessages();

    EXPECT_FALSE (popup->isVisible());
    EXPECT_EQ (statusOf (processor, "showLoginPopup"), false);
    EXPECT_NE (triggerOf (processor), triggerBefore);

    // Nobody waits for the code any more: the service is not asked about it again.
    EXPECT_FALSE (popup->isAwaitingValidation());
    // Polls made while the popup was open don't count, so the record is emptied before the wait.
    service().clearRequests();
    // Longer than one poll interval, so a timer still running would have asked at least once.
    pumpMessagesFor (TokenValidatedTimer::pollIntervalMs + 500);
    EXPECT_TRUE (service().requestsTo ("POST", "/qrtoken/validated").empty());
}

TEST_F (QrCodePopupTest, PaintsAFramedBlackPanelWithTitleAndSpinner)
{
    // While the code is on its way.
    Fault slow;
    // Far longer than the test needs, so the popup stays in its waiting state while it is painted.
    // open() would wait for the answer, so the popup is shown directly.
    slow.delayMs = 60000;
    service().setFault ("POST", generatePath, slow);
    popup->setVisible (true);
    drainMessages();
    settle (*popup);
    ASSERT_TRUE (waitingForCode());

    const auto image = render (*popup);
    const auto border = juce::Colour (0xff555555);
    EXPECT_EQ (image.getPixelAt (0, 200), border);
    EXPECT_EQ (image.getPixelAt (QrCodePopupComponent::popupWidth - 1, 200), border);
    EXPECT_EQ (image.getPixelAt (100, QrCodePopupComponent::popupHeight - 1), border);
    // This point lies inside the picture's slot, which shows the bare panel as long as there is no
    // code.
    EXPECT_EQ (image.getPixelAt (100, 150), juce::Colours::black);

    auto* title = shownLabel ("Authentication");
    ASSERT_NE (title, nullptr);
    EXPECT_GT (countPixels (image, title->getBounds(), near (juce::Colours::white)), 0);

    // The spinner turns in a square at the bottom.
    auto* spinner = findChild<juce::ProgressBar> (*popup);
    ASSERT_TRUE (spinner != nullptr && spinner->isVisible());
    EXPECT_EQ (spinner->getWidth(), spinner->getHeight());
    EXPECT_NEAR (spinner->getBounds().getCentreX(), QrCodePopupComponent::popupWidth / 2, 1);
    EXPECT_GT (spinner->getY(), title->getBottom());
}

TEST_F (QrCodePopupTest, APopupClosedOrDestroyedWhileItsRequestWaitsLeavesItsAnswerUnused)
{
    Fault slow;
    // Leaves time to close or destroy the popup after the service has recorded the request but
    // before it answers.
    slow.delayMs = 1500;
    const nlohmann::json earlierAnswer { { "token", "EARLIER" }, { "request_id", "r-0" } };

    // "destroyed" has to come last: it leaves the pointer empty, and every round begins by showing
    // the popup.
    const std::pair<const char*, std::function<void()>> endings[] {
        { "closed", [this] { popup->setVisible (false); } },
        { "destroyed", [this] { popup.reset(); } },
    };

    for (const auto& [name, end] : endings)
    {
        SCOPED_TRACE (name);
        LoginCodeFlow::store (processor, earlierAnswer);
        service().setFault ("POST", generatePath, slow);
        const auto before = codeRequests().size();

        popup->setVisible (true);
        // Waits until the service has the request, so that the popup ends with it in flight and
        // not before it was sent.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return codeRequests().size() == before + 1; }));
        end();

        // Lets the abandoned request run its course first; checked earlier, the stored answer
        // would be unchanged simply because nothing had arrived.
        finishBackgroundWork (processor);
        EXPECT_EQ (LoginCodeFlow::stored (processor), earlierAnswer);
        service().clearFaults();
    }
}

TEST_F (QrCodePopupTest, TheMessageThreadIsFreeWhileTheServiceHoldsTheCodeRequest)
{
    UnansweredPort unreachable;
    Fault neverAnswered;
    neverAnswered.delayMs = 60000;

    // The two cases hold the request at different stages. In the first it does not reach the
    // service at all, so the test can't wait for a recorded request and asks the popup instead.
    const std::pair<const char*, std::function<void()>> breakages[] {
        { "connection never completes", [&] { setenv ("VOLSNAP_SERVICE_URL", unreachable.baseUrl().toRawUTF8(), 1); } },
        { "connected but never answered", [&] { service().setFault ("POST", generatePath, neverAnswered); } },
    };

    for (const auto& [name, breakService] : breakages)
    {
        SCOPED_TRACE (name);
        breakService();

        popup->setVisible (true);
        // Checked before any message is pumped: setVisible() has returned with the request still
        // open, so it did not wait for the answer.
        EXPECT_TRUE (popup->isRequestingCode());

        // Posted work runs, and the popup paints its frame, while the request still waits.
        drainMessages();
        settle (*popup);
        EXPECT_TRUE (popup->isRequestingCode());
        EXPECT_TRUE (waitingForCode());
        EXPECT_FALSE (popup->isAwaitingValidation());

        // Closing abandons the request without waiting for it.
        close();
        // The request ends after closing although no answer came, and the next round starts
        // without one left over.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! popup->isRequestingCode(); }));

        // Without this the second round would still go to the unanswered port, and the fault set
        // on the service would not be reached.
        setenv ("VOLSNAP_SERVICE_URL", service().baseUrl().c_str(), 1);
        service().clearFaults();
    }
}
