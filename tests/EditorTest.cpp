/*
 * Opens the plugin's editor over a processor and checks what it shows, how it is laid out and what
 * it writes back to the session. A test usually puts flags or properties into the processor, opens
 * the editor or asks for a refresh, lets the editor settle, and then reads its child components,
 * its pixels or the state tree. The processor carries everything that outlives an editor, so tests
 * can close one editor and look at what the next one finds. Most tests run on the message thread
 * alone; one adds a publishing thread that shares the processor's data under dataLock. The
 * parameterised suite at the end repeats the banner checks on states reached through the service.
 */
#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/EditorInspection.h"
#include "helpers/EditorScenarios.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/EditorStates.h"
#include "model/SessionProperties.h"
#include "ui/StatusFlags.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <atomic>
#include <thread>

using namespace ComponentTesting;
using namespace EditorInspection;

namespace
{
    // GoogleTest builds a new fixture for each test, so session state does not carry over between
    // tests. The processor is a fixture member, so it outlives the editors held in a test's body,
    // which keep a reference to it.
    struct EditorFixture : testing::Test
    {
        // Builds the editor directly instead of through createEditorIfNeeded, so the processor
        // does not record it as its active editor, and a test may drop it without calling
        // editorBeingDeleted first.
        std::unique_ptr<VolsnapPluginAudioProcessorEditor> openEditor()
        {
            auto editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (processor);
            settle (*editor);
            return editor;
        }

        // Returns the processor's own tree object, not a copy. JUCE ties listeners to the
        // ValueTree object they were added to, so a listener on a temporary copy would be lost
        // with it.
        juce::ValueTree& state() { return processor.valueTreeState.state; }

        VolsnapPluginAudioProcessor processor;
    };

    /** Counts the changes of one property of a tree. */
    struct PropertyCounter : juce::ValueTree::Listener
    {
        PropertyCounter (juce::ValueTree& t, juce::Identifier p) :
            tree (t), property (p) { tree.addListener (this); }
        ~PropertyCounter() override { tree.removeListener (this); }

        // JUCE calls this only when a stored value really changes, so writing an equal value again
        // does not raise the count. Only the property's name is compared, so a change of the same
        // property in a child tree would count too.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
        {
            if (changed == property)
                ++count;
        }

        // Held by reference so that the destructor removes the listener from the same object the
        // constructor added it to. The tree must therefore outlive the counter.
        juce::ValueTree& tree;
        juce::Identifier property;
        int count = 0;
    };
}

TEST_F (EditorFixture, OpensAtItsStoredSizeWithinTheLimits)
{
    struct Case
    {
        const char* name;
        juce::var storedWidth, storedHeight;
        int width, height;
    };

    // Void values stand for a session without a stored size. A size of 400 by 300 is below both
    // minimums and opens at 600 by 500, while 1200 by 900 passes unchanged. The text cases matter
    // because a ValueTree read back from XML holds its properties as strings.
    const Case cases[] = {
        { "first opening", {}, {}, 850, 650 },
        { "too small", 400, 300, 600, 500 },
        { "too small, reloaded as text", "400", "300", 600, 500 },
        { "larger", 1200, 900, 1200, 900 },
        { "reloaded as text", "1000", "700", 1000, 700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one processor, and every editor writes its size into the session, as
        // checked below. Without the removal, a case with void sizes placed after another would
        // open at that case's size.
        state().removeProperty (SessionProperties::width, nullptr);
        state().removeProperty (SessionProperties::height, nullptr);

        // Only the width is tested for void, so a case has to give both sizes or neither.
        if (! c.storedWidth.isVoid())
        {
            state().setProperty (SessionProperties::width, c.storedWidth, nullptr);
            state().setProperty (SessionProperties::height, c.storedHeight, nullptr);
        }

        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        // The fallback of 0 matches no expected size, so a property the editor failed to write
        // shows up as a failure.
        EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::width, 0), c.width);
        EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::height, 0), c.height);
        EXPECT_TRUE (editor->isResizable());
    }
}

TEST_F (EditorFixture, StartsOnTheFirstPicture)
{
    state().setProperty (SessionProperties::imageIndex, 4, nullptr);
    auto editor = openEditor();
    // The fallback of -1 tells a missing property from a stored 0: the editor has to overwrite the
    // 4 with 0, not merely drop it.
    EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::imageIndex, -1), 0);
}

TEST_F (EditorFixture, ShowsTheOneBannerTheStatusCallsFor)
{
    struct Case
    {
        const char* name;
        nlohmann::json flags;
        Banner banner;
    };

    // The cases fix an order of precedence: a missing connection hides a missing login, and
    // another user hides a missing track. The not-found banner needs fromAnotherUser to be present
    // and false, so with an unknown owner nothing is shown. Only real booleans count: "false" as
    // text or 0 as a number is treated like an absent flag.
    const Case cases[] = {
        { "all flags absent", nlohmann::json::object(), Banner::none },
        { "no connection, not logged", { { "internet", false }, { "logged", false } }, Banner::noInternet },
        { "no connection, logged", { { "internet", false }, { "logged", true } }, Banner::noInternet },
        { "connected, not logged", { { "internet", true }, { "logged", false } }, Banner::notLogged },
        { "connected, logged in", { { "internet", true }, { "logged", true }, { "fromAnotherUser", false } }, Banner::none },
        { "other user and track gone",
          { { "internet", true }, { "logged", true }, { "fromAnotherUser", true }, { "selectedTrackNotFound", true } },
          Banner::notSameUser },
        { "project gone",
          { { "internet", true }, { "logged", true }, { "fromAnotherUser", false }, { "selectedProjectNotFound", true } },
          Banner::trackNotFound },
        { "version gone",
          { { "internet", true }, { "logged", true }, { "fromAnotherUser", false }, { "selectedVersionNotFound", true } },
          Banner::trackNotFound },
        { "track gone",
          { { "internet", true }, { "logged", true }, { "fromAnotherUser", false }, { "selectedTrackNotFound", true } },
          Banner::trackNotFound },
        { "track gone, owner unknown", { { "internet", true }, { "logged", true }, { "selectedTrackNotFound", true } }, Banner::none },
        { "connection unknown, not logged", { { "logged", false } }, Banner::none },
        { "connection as text", { { "internet", "false" }, { "logged", false } }, Banner::none },
        { "connection as number", { { "internet", 0 }, { "logged", false } }, Banner::none },
        { "login as number", { { "internet", true }, { "logged", 0 } }, Banner::none },
        { "other user as text", { { "internet", true }, { "logged", true }, { "fromAnotherUser", "true" } }, Banner::none },
    };

    // One editor serves all cases, so each banner has to come from a refresh and also has to
    // replace the one before it.
    auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A leftover flag would change the outcome. "Connection unknown, not logged" follows a
        // case with internet set to true; if that stayed, the expected result would be the
        // not-logged banner instead of none.
        EditorStates::clearFlags (processor);
        EditorStates::setFlags (processor, c.flags);
        processor.triggerRefresh();
        settle (*editor);

        // The count is checked apart from the kind, because two banners visible at once would be
        // wrong even if one of them is the expected one.
        EXPECT_LE (shownBanners (*editor).size(), 1u);
        const auto banner = shownBanner (*editor);
        EXPECT_EQ (banner, c.banner);

        // Reading the flags never adds any to the document.
        {
            // sessionStatus is shared with publishing threads, hence the lock, which the braces
            // release before the layout checks. In nlohmann::json, operator[] on a non-const
            // object inserts a missing key as null, so a careless read would raise this size. With
            // no flags the expected size is 0, which an empty object and null both give.
            const juce::ScopedLock lock (processor.dataLock);
            EXPECT_EQ (processor.sessionStatus["status"].size(), c.flags.size());
        }

        const auto width = editor->getWidth();
        auto* header = findChild<HeaderComponent> (*editor);
        auto* footer = findChild<FooterComponent> (*editor);
        ASSERT_NE (header, nullptr);
        ASSERT_NE (footer, nullptr);
        // The bars have fixed heights and span the full width. At 850 by 650 the header covers
        // rows 0 to 34 and the footer starts at 650 - 25 = 625.
        EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, 0, width, 35));
        EXPECT_EQ (footer->getBounds(), juce::Rectangle<int> (0, editor->getHeight() - 25, width, 25));

        if (banner != Banner::none)
        {
            auto* shown = findChild<BaseAlertComponent> (*editor, [] (BaseAlertComponent& b) { return b.isVisible(); });
            ASSERT_NE (shown, nullptr);
            // The banner sits directly below the header, so its top equals the header's height of
            // 35.
            EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (0, 35, width, 35));
        }
    }
}

TEST_F (EditorFixture, FollowsTheStatusWhenASyncPublishes)
{
    // Set before the editor exists, so the first banner comes from opening alone; the second check
    // then depends on the refresh.
    EditorStates::setFlags (processor, { { "internet", false } });
    auto editor = openEditor();
    EXPECT_EQ (shownBanner (*editor), Banner::noInternet);

    EditorStates::logIn (processor);
    processor.triggerRefresh();
    settle (*editor);
    EXPECT_EQ (shownBanner (*editor), Banner::none);
}

TEST_F (EditorFixture, OrangeBannerOpensTheLoginPopup)
{
    EditorStates::setFlags (processor, { { "internet", true }, { "logged", false } });
    auto editor = openEditor();
    auto* banner = findChild<NotLoggedAlertComponent> (*editor);
    ASSERT_NE (banner, nullptr);

    // Released outside the banner: the release still goes to the banner, so it counts.
    click (*banner, { -20.0f, 100.0f });
    pumpMessages();

    // The popup flag is read from the account document, whereas the flags that choose the banner
    // are in sessionStatus.
    const StatusFlags flags (processor.account);
    EXPECT_TRUE (flags.isTrue (StatusFlags::showLoginPopup));
}

TEST_F (EditorFixture, OtherBannersIgnoreClicks)
{
    struct Case
    {
        const char* name;
        nlohmann::json flags;
    };

    // Flags are not cleared between these cases, so each one sets whatever decides its banner. The
    // last sets fromAnotherUser to false, which replaces the true of the case before and is also
    // required for the not-found banner.
    const Case cases[] = {
        { "red", { { "internet", false } } },
        { "blue, other user", { { "internet", true }, { "logged", true }, { "fromAnotherUser", true } } },
        { "blue, not found",
          { { "internet", true }, { "logged", true }, { "fromAnotherUser", false }, { "selectedProjectNotFound", true } } },
    };

    auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorStates::setFlags (processor, c.flags);
        processor.triggerRefresh();
        settle (*editor);

        // The predicate picks whichever banner is visible, so one lookup by the base class serves
        // the red banner and both blue ones.
        auto* banner = findChild<BaseAlertComponent> (*editor, [] (BaseAlertComponent& b) { return b.isVisible(); });
        ASSERT_NE (banner, nullptr);
        // The click lands in the middle of the banner, so an unchanged flag cannot be explained by
        // a miss.
        click (*banner, banner->getLocalBounds().getCentre().toFloat());
        pumpMessages();

        EXPECT_TRUE (StatusFlags (processor.account).isFalse (StatusFlags::showLoginPopup));
    }
}

TEST_F (EditorFixture, ResizingStoresTheNewSizeOnce)
{
    auto editor = openEditor();
    // The counters are attached after opening, so the size the editor stores while it opens is not
    // counted.
    PropertyCounter widthChanges (state(), SessionProperties::width);
    PropertyCounter heightChanges (state(), SessionProperties::height);

    editor->setSize (editor->getWidth() + 10, editor->getHeight());
    settle (*editor);

    // A first opening is 850 wide, so the width goes to 860 with one change. The height stays at
    // 650, and a repeated write of an equal value would not notify, so its count stays 0.
    EXPECT_EQ (widthChanges.count, 1);
    EXPECT_EQ (heightChanges.count, 0);
    EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::width, 0), 860);
}

/*  A stored size larger than the display (a session saved beside a larger screen) is shown
    at the size the display holds, and stays in the session through every refresh, for the
    next opening beside the larger screen, until the user resizes the editor. */
TEST_F (EditorFixture, ASizeTheDisplayChoseStaysOutOfTheSessionUntilTheUserResizes)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "needs a display (scripts/with-display)";

    // Twice the usable area is too large for whatever display runs the test: an area of 1920 by
    // 1080 gives a stored size of 3840 by 2160.
    const juce::Rectangle<int> stored (display->userArea.getWidth() * 2, display->userArea.getHeight() * 2);
    state().setProperty (SessionProperties::width, stored.getWidth(), nullptr);
    state().setProperty (SessionProperties::height, stored.getHeight(), nullptr);

    auto editor = openEditor();
    EXPECT_LT (editor->getWidth(), display->userArea.getWidth());
    EXPECT_LT (editor->getHeight(), display->userArea.getHeight());

    processor.triggerRefresh();
    settle (*editor);
    // The editor is now smaller than the stored size, so a refresh that wrote the current bounds
    // back would fail here.
    EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::width, 0), stored.getWidth());
    EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::height, 0), stored.getHeight());

    // Only the width changes, yet the height must be stored as well. Until now the session held
    // twice the display's height, which would not belong with the new width.
    editor->setSize (editor->getWidth() - 10, editor->getHeight());
    settle (*editor);
    EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::width, 0), editor->getWidth());
    EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::height, 0), editor->getHeight());
}

/*  JUCE's VST3 wrapper hands the editor the host's scale, then gives it back its former
    size; the editor fits itself to its display after that, at the new scale. */
TEST_F (EditorFixture, FitsItsDisplayAgainAtTheHostsScale)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (scripts/with-display)";

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        juce::Component hostView;
        auto editor = openEditor();
        hostView.addAndMakeVisible (*editor);
        hostView.setSize (editor->getWidth(), editor->getHeight());
        // Being on the desktop gives the view a native window, which the editor needs to have real
        // screen bounds. The style flags of 0 ask for no title bar or border.
        hostView.addToDesktop (0);

        // The order matters: the bounds are taken before the scale changes and put back after it,
        // so the editor briefly has its old size at the new scale and must fit itself again while
        // it settles.
        const auto former = editor->getBounds();
        editor->setScaleFactor (scale);
        editor->setBounds (former);
        settle (*editor);

        const auto onScreen = editor->getScreenBounds();
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (onScreen);
        ASSERT_NE (display, nullptr);
        EXPECT_TRUE (display->userArea.contains (onScreen)) << onScreen.toString() << " on " << display->userArea.toString();
        // Fitting to the display is not a resize by the user, so the session keeps the default
        // size. The next scale in the loop relies on that, because its editor opens from the same
        // session.
        EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::width, 0), VolsnapPluginAudioProcessorEditor::defaultWidth);
        EXPECT_EQ (SessionProperties::readInt (state(), SessionProperties::height, 0), VolsnapPluginAudioProcessorEditor::defaultHeight);

        hostView.removeFromDesktop();
    }
}

TEST_F (EditorFixture, KeepsItsSizeLimits)
{
    auto editor = openEditor();
    // Unlike setSize, setBoundsConstrained goes through the editor's constrainer, as a host's or a
    // user's resize does. A request for 300 by 200 is raised to 600 by 500, and 3000 by 2000 must
    // pass untouched.
    editor->setBoundsConstrained ({ 0, 0, 300, 200 });
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 500);

    editor->setBoundsConstrained ({ 0, 0, 3000, 2000 });
    EXPECT_EQ (editor->getWidth(), 3000);
    EXPECT_EQ (editor->getHeight(), 2000);
}

TEST_F (EditorFixture, TheResizeCornerLeavesTheFooterButtonsFree)
{
    EditorStates::logIn (processor);
    auto editor = openEditor();
    auto* corner = findChild<juce::ResizableCornerComponent> (*editor);
    auto* footer = findChild<FooterComponent> (*editor);
    ASSERT_NE (corner, nullptr);
    ASSERT_NE (footer, nullptr);

    // The default size, the smallest one and a larger one, because the corner and the footer both
    // move with the window's edges.
    for (const auto size : { juce::Point<int> (850, 650), juce::Point<int> (600, 500), juce::Point<int> (1400, 900) })
    {
        editor->setSize (size.x, size.y);
        settle (*editor);
        ASSERT_TRUE (corner->isVisible());

        for (auto* button : { findNamedChild<juce::DrawableButton> (*footer, "pluginDownloadButton"),
                              findNamedChild<juce::DrawableButton> (*footer, "syncButton") })
        {
            ASSERT_TRUE (button != nullptr && button->isVisible());
            // A button's bounds are relative to its parent, while the corner is a direct child of
            // the editor. Both have to be in the editor's coordinates before they can be compared.
            const auto inEditor = editor->getLocalArea (button, button->getLocalBounds());
            EXPECT_FALSE (inEditor.intersects (corner->getBounds()))
                << button->getName() << " " << inEditor.toString() << " at " << size.toString();
        }
    }
}

TEST_F (EditorFixture, PaintsABlackWindowWithTheBars)
{
    EditorStates::logIn (processor);
    auto editor = openEditor();
    const auto image = render (*editor);

    EXPECT_EQ (image.getPixelAt (editor->getWidth() / 2, editor->getHeight() / 2), juce::Colours::black);
    // Two rows above the bottom edge is inside the footer's 25 rows: at a height of 650 this reads
    // row 648, and the footer starts at 625.
    EXPECT_EQ (image.getPixelAt (editor->getWidth() / 2, editor->getHeight() - 2), juce::Colour (0xff121212));
}

TEST_F (EditorFixture, TheLoginPopupFitsTheSmallestWindow)
{
    // Opened before the editor exists, so the editor has to pick the popup up from the processor's
    // state.
    processor.openLoginPopup();
    auto editor = openEditor();
    editor->setSize (VolsnapPluginAudioProcessorEditor::minimumWidth, VolsnapPluginAudioProcessorEditor::minimumHeight);
    settle (*editor);

    auto* popup = findChild<QrCodePopupComponent> (*editor);
    ASSERT_TRUE (popup != nullptr && popup->isVisible());
    // The popup must keep its full height at the smallest size; fitting by being squashed would
    // not do.
    EXPECT_EQ (popup->getHeight(), QrCodePopupComponent::popupHeight);
    EXPECT_TRUE (editor->getLocalBounds().contains (popup->getBounds())) << popup->getBounds().toString();
}

TEST_F (EditorFixture, NotFoundMessageEndsInAnEllipsisWhenNarrow)
{
    EditorStates::logIn (processor);
    EditorStates::setFlag (processor, "selectedTrackNotFound", true);
    auto editor = openEditor();

    // Counts the nearly white pixels in the banner's strip, rows 35 to 69, as a measure of how
    // much text is drawn at a given width. The height stays at 650, so only the width affects the
    // result.
    auto visibleText = [&] (int width) {
        editor->setSize (width, 650);
        const auto image = settle (*editor);
        return countPixels (image, { 0, 35, width, 35 }, near (juce::Colours::white, 60));
    };

    const auto narrow = visibleText (600);
    const auto wide = visibleText (1400);
    const auto message = TrackNotFoundAlertComponent().getAlertText();

    // A precondition for the comparison: at 14 points the message is wider than 600 pixels, so the
    // narrow banner cannot show all of it. Some text must still be drawn there, and more of it at
    // 1400.
    EXPECT_GT (juce::Font (14.0f).getStringWidthFloat (message), 600.0f);
    EXPECT_GT (narrow, 0);
    EXPECT_GT (wide, narrow);
}

TEST_F (EditorFixture, ShowsTheLoginPopupFlagAgainAfterReopening)
{
    EditorStates::setFlags (processor, { { "internet", true }, { "logged", false } });
    auto editor = openEditor();
    processor.openLoginPopup();
    settle (*editor);
    // Closed explicitly first: assigning the new editor directly would build it while the old one
    // was still alive. With no editor left in between, the flag can only survive in the processor.
    editor.reset();

    editor = openEditor();
    EXPECT_TRUE (StatusFlags (processor.account).isTrue (StatusFlags::showLoginPopup));
}

TEST_F (EditorFixture, SurvivesOpeningAndClosingWhileSyncsPublish)
{
    constexpr int cycles = 200;
    // Atomic because the message thread clears it while the publisher reads it in its loop
    // condition.
    std::atomic<bool> running { true };

    // Stands in for the sync jobs: publishes under dataLock and asks for refreshes from its own thread.
    std::thread publisher ([&] {
        // The remainders mix the flags differently from round to round. Round 0 has no connection,
        // round 1 is connected but not logged in, and the combination repeats every 30 rounds. The
        // trigger below fires every 7th round, and 7 shares no factor with 30, so it meets each
        // combination in time.
        for (auto round = 0; running; ++round)
        {
            {
                const juce::ScopedLock lock (processor.dataLock);
                auto& status = processor.sessionStatus["status"];
                status["internet"] = round % 3 != 0;
                status["logged"] = round % 2 == 0;
                status["fromAnotherUser"] = round % 5 == 0;
                processor.userData = { { "user", { { "email", "sync@example.com" } } } };
                processor.lastSyncTime = juce::Time::getCurrentTime();
            }

            // Asked for after the lock's scope has ended, so the publisher does not hold dataLock
            // while it requests the refresh.
            processor.triggerRefresh();

            if (round % 7 == 0)
                processor.setTrigger (SessionProperties::projectsDataTrigger);

            // Far more often than real syncs publish, yet slow enough that the message
            // thread keeps up also in sanitizer builds.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (auto cycle = 0; cycle < cycles; ++cycle)
    {
        // Goes through the processor as a host would, so the processor records the active editor;
        // the last check depends on that record being cleared.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pumpMessages (2);
        render (*editor);
        processor.editorBeingDeleted (editor.get()); // what the host's wrapper does before deleting it
        editor.reset();
        // Runs messages that were posted while the editor was open, now that it is gone. A
        // callback that still held on to the closed editor would show itself here.
        pumpMessages (1);
    }

    // The publisher is stopped and joined before the last pump, so no new refresh can arrive, and
    // it ends before the locals it captured by reference go out of scope.
    running = false;
    publisher.join();
    pumpMessages();

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

namespace
{
    /** The editor over a processor that reached its state through the reference service. */
    class EditorScenarioTest : public ProcessorTest,
                               public testing::WithParamInterface<EditorScenarios::Scenario>
    {
    };

    // GoogleTest does not accept hyphens in parameter names, so "a-b" becomes "ab". The names have
    // to stay unique afterwards: two scenarios that differ only in hyphens would clash.
    std::string scenarioName (const testing::TestParamInfo<EditorScenarios::Scenario>& info)
    {
        return juce::String (info.param.name).removeCharacters ("-").toStdString();
    }
}

TEST_P (EditorScenarioTest, ShowsWhatTheServiceSaid)
{
    const auto& scenario = GetParam();
    auto& processor = makeProcessor();
    // The state is complete before the editor is built, so these checks cover what opening alone
    // shows, without a refresh.
    ASSERT_TRUE (scenario.prepare (service(), processor));

    VolsnapPluginAudioProcessorEditor editor (processor);
    settle (editor);

    EXPECT_LE (shownBanners (editor).size(), 1u);
    EXPECT_EQ (static_cast<int> (shownBanner (editor)), static_cast<int> (scenario.banner));
    EXPECT_EQ (accountShown (editor), scenario.accountShown);
    EXPECT_EQ (syncOffered (editor), scenario.syncOffered);
}

INSTANTIATE_TEST_SUITE_P (MainStates, EditorScenarioTest, testing::ValuesIn (EditorScenarios::all()), scenarioName);
