/*
 * Opens the plug-in's editor without a desktop window, works its controls, and checks that the
 * effects arrive although nothing is ever painted. Each test gets a processor from the shared
 * fixture, opens the editor on it, and then pumps messages until the test service's answer has
 * reached the components. The state is read from the component tree and the service's request log,
 * so no check depends on pixels. The paint counter is checked last, so that it covers everything
 * the test did before it.
 */
#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/EditorScenarios.h"
#include "helpers/GalleryInspection.h"
#include "helpers/LoginCodeFlow.h"
#include "helpers/ProcessorFixture.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <functional>

// A window the host keeps covered or minimised, or one whose deferred repaints never reach the
// screen (Wine 8), is never painted. Everything the user does there must still take effect.

using namespace ComponentTesting;

namespace
{
    /** The plug-in's editor, counting its paints. It is never put on a desktop, so none may happen. */
    class CountedEditor : public VolsnapPluginAudioProcessorEditor
    {
    public:
        using VolsnapPluginAudioProcessorEditor::VolsnapPluginAudioProcessorEditor;

        void paint (juce::Graphics& g) override
        {
            // Counted before the base class draws, so a paint is recorded whatever the drawing
            // does.
            ++paints;
            VolsnapPluginAudioProcessorEditor::paint (g);
        }

        int paints = 0;
    };

    class UnpaintedEditorTest : public ProcessorTest
    {
    protected:
        /** Opens the editor and lets its posted work run, without ever painting it. */
        std::unique_ptr<CountedEditor> openEditor (VolsnapPluginAudioProcessor& processor)
        {
            // The messages are pumped after construction because work posted by the constructor
            // runs only from the message queue. A caller therefore gets an editor whose start-up
            // work has had a chance to run.
            auto editor = std::make_unique<CountedEditor> (processor);
            pumpMessages();
            return editor;
        }

        // Two checks are needed: a component off the desktop gets no paints from a window, but
        // code could still call paint directly, for example through a snapshot. The counter would
        // catch that.
        static void expectNeverPainted (CountedEditor& editor)
        {
            EXPECT_FALSE (editor.isOnDesktop());
            EXPECT_EQ (editor.paints, 0);
        }

        // Gives the button only if both it and the header are visible, and null otherwise. Callers
        // can thus use the result as the answer to "can the user log in from here?". The button is
        // found by its exact text, so another button in the header does not count.
        static juce::TextButton* headerLoginButton (juce::Component& editor)
        {
            auto* header = findChild<HeaderComponent> (editor);
            auto* login = header != nullptr
                              ? findChild<juce::TextButton> (*header, [] (juce::TextButton& b) { return b.getButtonText() == "Login"; })
                              : nullptr;
            return header != nullptr && header->isVisible() && login != nullptr && login->isVisible() ? login : nullptr;
        }

        // The log covers the whole test, not one opener, so callers compare counts from before and
        // after an action.
        std::vector<ReferenceService::RecordedRequest> codeRequests() { return service().requestsTo ("POST", "/qrtoken/generate"); }
    };
}

TEST_F (UnpaintedEditorTest, LoginOpensThePopupWhichAsksForACodeAndShowsIt)
{
    struct Opener
    {
        const char* name;

        /** Whether the first sync has run: only then does the orange banner say nobody is logged in. */
        bool synced;

        /** Does what the user does; false when what they would use is not there. */
        std::function<bool (juce::Component& editor)> open;
    };

    // The first two rows reach the same button by different routes, a mouse click at its centre
    // and a triggered click, since one could work without the other. The banner row needs a
    // finished sync first.
    const Opener openers[] {
        { "Login in the header, clicked", false,
          [] (juce::Component& editor) {
              auto* login = headerLoginButton (editor);

              if (login == nullptr)
                  return false;

              click (*login, login->getLocalBounds().getCentre().toFloat());
              return true;
          } },
        { "Login in the header, pressed by the keyboard or an assistive tool", false,
          [] (juce::Component& editor) {
              auto* login = headerLoginButton (editor);

              if (login == nullptr)
                  return false;

              // JUCE posts a triggered click as a message instead of running it here, so its
              // effect appears only while the wait below pumps messages.
              login->triggerClick();
              return true;
          } },
        { "orange banner, clicked", true,
          [] (juce::Component& editor) {
              auto* banner = findChild<NotLoggedAlertComponent> (editor);

              if (banner == nullptr || ! banner->isVisible())
                  return false;

              click (*banner, banner->getLocalBounds().getCentre().toFloat());
              return true;
          } },
    };

    for (const auto& opener : openers)
    {
        SCOPED_TRACE (opener.name);
        auto& processor = makeProcessor();

        if (opener.synced)
        {
            // The tick is called directly instead of waiting for the timer, and its sync is
            // finished before the editor opens, so the editor starts from the synced status.
            processor.timerCallback();
            finishSyncs (processor);
        }

        auto editor = openEditor (processor);
        // Must hold before the action, or finding the popup afterwards would prove nothing about
        // the opener.
        ASSERT_FALSE (isShown<QrCodePopupComponent> (*editor));
        const auto requestsBefore = codeRequests().size();

        ASSERT_TRUE (opener.open (*editor));

        // The service's code arrives in the background; the popup shows it as text.
        juce::String code;
        // Both halves are polled together: the processor must have stored a code and the editor
        // must show that same code. Until the stored token is a string, the code stays empty and
        // the wait goes on, so an empty text is never searched for.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            const auto stored = LoginCodeFlow::stored (processor)["token"];
            code = stored.is_string() ? juce::String (stored.get<std::string>()) : juce::String();
            return code.isNotEmpty() && showsText (*editor, code);
        }));

        EXPECT_TRUE (isShown<QrCodePopupComponent> (*editor));
        // Exactly one more request: none would mean the popup did not ask, two that it asked twice
        // for one opening.
        EXPECT_EQ (codeRequests().size(), requestsBefore + 1);
        EXPECT_TRUE (findChild<QrCodePopupComponent> (*editor)->isAwaitingValidation());
        expectNeverPainted (*editor);
    }
}

TEST_F (UnpaintedEditorTest, ABoundTrackAsksForTheFullSizeOfEachPictureShown)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    auto editor = openEditor (processor);

    auto* selectors = findChild<TrackSelectorsComponent> (*editor);
    ASSERT_NE (selectors, nullptr);

    // The choosers are used in order, and background work is finished after each choice because
    // the next chooser must be enabled, with its titles loaded, before it can be used. The list is
    // fetched anew each round.
    for (const auto& [chooser, title] : { std::pair { 0, "Night Drive" }, std::pair { 1, "Demo" }, std::pair { 2, "Lead vocal" } })
    {
        auto* shown = GalleryInspection::choosers (*selectors)[static_cast<size_t> (chooser)];
        ASSERT_TRUE (shown != nullptr && shown->isVisible() && shown->isEnabled()) << title;
        ASSERT_TRUE (GalleryInspection::chooseTitle (*shown, title));
        finishBackgroundWork (processor);
    }

    struct Step
    {
        const char* name;
        std::function<void()> act;
        const char* pictureId;
        const char* counter;
    };

    // The first step does nothing, because choosing the third title above has already bound the
    // track; it only checks the result. The second moves on from there, so the order matters: "1 /
    // 3" with pic-1001 becomes "2 / 3" with pic-1002.
    const Step steps[] {
        { "the track is bound", [] {}, "pic-1001", "1 / 3" },
        { "the next picture",
          [&] {
              auto* controls = findChild<GalleryControlsComponent> (*editor);
              // An assertion here leaves only the lambda, not the test, so the loop still goes on
              // to its wait.
              ASSERT_NE (controls, nullptr);
              auto* next = findNamedChild<juce::DrawableButton> (*controls, "nextButton");
              ASSERT_TRUE (next != nullptr && next->isVisible());
              next->triggerClick();
          },
          "pic-1002", "2 / 3" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.act();

        const juce::String id (step.pictureId);
        const auto fullSizePath = "/files/" + id.toStdString() + "/full.jpg";

        // Asked for without any paint: the service sends it, and the gallery shows it.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            // Looked up again on every poll, so no pointer is kept while messages run and
            // components may be replaced. The key must name this picture: in the second step, the
            // first picture's full size would not end the wait.
            auto* gallery = findChild<GalleryPictureComponent> (*editor);
            auto* picture = gallery != nullptr ? GalleryInspection::zoomedImage (*gallery) : nullptr;
            return picture != nullptr && picture->isVisible() && gallery->isVisible()
                   && picture->imageKey == GalleryPictureComponent::fullSizeKeyPrefix + id;
        }));

        // One request per picture also shows that the polling above did not cause repeated
        // downloads.
        EXPECT_EQ (service().requestsTo ("GET", fullSizePath).size(), 1u);

        EXPECT_TRUE (processor.fullSizeImageOf (id).has_value());

        auto* controls = findChild<GalleryControlsComponent> (*editor);
        ASSERT_NE (controls, nullptr);
        EXPECT_EQ (GalleryInspection::shownText (GalleryInspection::counterLabel (*controls)), step.counter);
    }

    expectNeverPainted (*editor);
}

namespace
{
    // Adds the parameter through the interface class because the fixture already derives from the
    // test base; TestWithParam would bring in a second one.
    class UnpaintedScenarioTest : public UnpaintedEditorTest,
                                  public testing::WithParamInterface<EditorScenarios::Scenario>
    {
    };

    // GoogleTest accepts only letters, digits and underscores in these names, so hyphens are
    // dropped: "a-b" becomes "ab". Scenario names must stay distinct after that.
    std::string scenarioName (const testing::TestParamInfo<EditorScenarios::Scenario>& info)
    {
        return juce::String (info.param.name).removeCharacters ("-").toStdString();
    }
}

TEST_P (UnpaintedScenarioTest, ShowsWhatTheServiceSaid)
{
    using namespace EditorInspection;
    const auto& scenario = GetParam();
    auto& processor = makeProcessor();
    ASSERT_TRUE (scenario.prepare (service(), processor));

    auto editor = openEditor (processor);

    // Checked before asking which banner is shown, since that question has one clear answer only
    // when at most one is visible.
    EXPECT_LE (shownBanners (*editor).size(), 1u);
    EXPECT_EQ (static_cast<int> (shownBanner (*editor)), static_cast<int> (scenario.banner));
    EXPECT_EQ (accountShown (*editor), scenario.accountShown);
    EXPECT_EQ (syncOffered (*editor), scenario.syncOffered);
    // The header offers either the account or the Login button: a null button is expected exactly
    // when the account is shown.
    EXPECT_EQ (headerLoginButton (*editor) != nullptr, ! scenario.accountShown);

    // The binding can be changed exactly when the window says so.
    auto* selectors = findChild<TrackSelectorsComponent> (*editor);
    ASSERT_NE (selectors, nullptr);
    const auto choosers = GalleryInspection::choosers (*selectors);

    for (auto* chooser : choosers)
    {
        ASSERT_TRUE (chooser != nullptr && chooser->isVisible());
        EXPECT_EQ (chooser->isEnabled(), ! processor.isReadOnly());
    }

    // Follows the same read-only flag as the choosers, but by being hidden, where they stay
    // visible and are disabled.
    EXPECT_EQ (GalleryInspection::isShown (GalleryInspection::createTrackButton (*selectors)), ! processor.isReadOnly());
    expectNeverPainted (*editor);
}

// Every scenario in the shared list becomes its own test, so a new one is covered here without
// further changes.
INSTANTIATE_TEST_SUITE_P (MainStates, UnpaintedScenarioTest, testing::ValuesIn (EditorScenarios::all()), scenarioName);
