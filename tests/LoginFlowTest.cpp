/*
 * Opens the login popup from the window, waits until the code is both stored and drawn, and in the
 * second test confirms it the way a browser does. Clicks, requests and polling finish through the
 * message loop, so results are awaited by pumping messages. One test looks at how the popup opens,
 * the other follows a code until two processors with common settings are logged in.
 */
#include "helpers/ComponentTesting.h"
#include "helpers/LoginCodeFlow.h"
#include "helpers/ProcessorFixture.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

namespace
{
    using namespace ComponentTesting;

    /** Logging in through the editor's popup, against the reference service. */
    class LoginFlowTest : public ProcessorTest
    {
    protected:
        std::unique_ptr<VolsnapPluginAudioProcessorEditor> openEditor (VolsnapPluginAudioProcessor& processor)
        {
            auto editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (processor);
            settle (*editor);
            return editor;
        }

        static bool popupShown (juce::Component& editor) { return isShown<QrCodePopupComponent> (editor); }

        /** Waits until the popup of an editor shows the code the service handed out. */
        juce::String waitForCode (VolsnapPluginAudioProcessor& processor, juce::Component& editor)
        {
            // Declared outside the wait so that the last value read survives it. After a timeout
            // the failure is recorded and this value is still returned, possibly empty.
            juce::String code;

            // A stored code alone is not enough: the editor may not have drawn it yet, so both
            // must hold in the same pass.
            const auto shown = pumpMessagesUntil ([&] {
                settle (editor);
                const auto stored = LoginCodeFlow::stored (processor)["token"];
                code = stored.is_string() ? juce::String (stored.get<std::string>()) : juce::String();
                return code.isNotEmpty() && showsText (editor, code);
            });
            EXPECT_TRUE (shown);
            return code;
        }

        // The openers are static and share one signature, so that the table in the first test can
        // hold them as plain function pointers. They return void because the ASSERT macros return
        // from the function; a failure leaves only the helper, and the calling test goes on.
        static void clickLoginInHeader (juce::Component& editor)
        {
            auto* header = findChild<HeaderComponent> (editor);
            ASSERT_NE (header, nullptr);
            auto* login = findChild<juce::TextButton> (*header, [] (juce::TextButton& b) { return b.getButtonText() == "Login"; });
            ASSERT_TRUE (login != nullptr && login->isVisible() && header->isVisible());
            // The click is delivered as a message, so the popup is not open yet on return. The
            // caller has to pump messages, as waitForCode does.
            login->triggerClick();
        }

        static void clickOrangeBanner (juce::Component& editor)
        {
            auto* banner = findChild<NotLoggedAlertComponent> (editor);
            ASSERT_TRUE (banner != nullptr && banner->isVisible());
            click (*banner, banner->getLocalBounds().getCentre().toFloat());
        }
    };
}

TEST_F (LoginFlowTest, TheHeaderButtonAndTheOrangeBannerOpenThePopupWithAFreshCode)
{
    const std::pair<const char*, void (*) (juce::Component&)> openers[] {
        { "Login in the header", clickLoginInHeader },
        { "orange banner", clickOrangeBanner },
    };

    for (const auto& [name, openPopup] : openers)
    {
        SCOPED_TRACE (name);
        auto& processor = makeProcessor();
        // The editor is a local of the loop body and goes at the end of each pass, while the
        // fixture still owns its processor; an editor must not outlive its processor.
        auto editor = openEditor (processor);
        ASSERT_FALSE (popupShown (*editor));
        // The service's log still holds the requests of the earlier opener, so the check below
        // compares with this count and not with 1.
        const auto requestsBefore = service().requestsTo ("POST", "/qrtoken/generate").size();

        openPopup (*editor);
        waitForCode (processor, *editor);

        EXPECT_TRUE (popupShown (*editor));
        EXPECT_EQ (service().requestsTo ("POST", "/qrtoken/generate").size(), requestsBefore + 1);

        auto* popup = findChild<QrCodePopupComponent> (*editor);
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getBounds(),
                   editor->getLocalBounds().withSizeKeepingCentre (220, QrCodePopupComponent::popupHeight));
        // It covers everything laid out in the window.
        for (auto* child : editor->getChildren())
        {
            if (child != popup && child->isVisible() && child->getBounds().intersects (popup->getBounds()))
            {
                // JUCE paints children in index order, later ones on top, so the popup needs a
                // higher index than each visible sibling it overlaps.
                EXPECT_LT (editor->getIndexOfChildComponent (child), editor->getIndexOfChildComponent (popup));
            }
        }
    }
}

TEST_F (LoginFlowTest, ACodeConfirmedInTheBrowserLogsInEveryInstanceOnTheMachine)
{
    // Two instances sharing this machine's settings; the login happens in the first one's window.
    auto& first = makeProcessor();
    auto& second = makeProcessor();
    auto editor = openEditor (first);

    clickLoginInHeader (*editor);
    const auto code = waitForCode (first, *editor);

    // The person confirms the code on the service's page, as their browser sends the form.
    EXPECT_EQ (LoginCodeFlow::confirmInBrowser (code, ServiceFixture::carol), 200);

    // The popup polls every 2.5 s; the second instance learns of the login through the settings folder.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        settle (*editor);
        return statusOf (first, "logged") == true && statusOf (second, "logged") == true
               && ! popupShown (*editor);
    }));

    EXPECT_EQ (statusOf (first, "userEmail"), ServiceFixture::carol);
    EXPECT_EQ (statusOf (second, "userEmail"), ServiceFixture::carol);
    EXPECT_EQ (statusOf (first, "showLoginPopup"), false);
    // Two empty tokens would be equal as well, which is why the next check asks for a non-empty
    // one.
    EXPECT_EQ (first.readUserToken(), second.readUserToken());
    EXPECT_TRUE (first.readUserToken().isNotEmpty());
    // The second instance got in without a code of its own, so one request covers both logins.
    EXPECT_EQ (service().requestsTo ("POST", "/qrtoken/generate").size(), 1u);

    // Once the code is used up, polling has stopped.
    auto* popup = findChild<QrCodePopupComponent> (*editor);
    ASSERT_NE (popup, nullptr);
    EXPECT_FALSE (popup->isAwaitingValidation());
}
