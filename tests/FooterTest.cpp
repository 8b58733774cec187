/*
 * Checks a footer component against a real processor: which controls it shows, where they lie,
 * what its labels say and what its buttons set off. Tests of plain display use a fixture that owns
 * both processor and footer, change the processor's state, let the footer settle and then read its
 * children or the rendered image. Tests of syncing build the footer over a logged-in processor and
 * compare the requests the service received. In both kinds, settling comes between a change and
 * the checks, because the footer follows the processor through messages rather than by direct
 * calls.
 */
#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/EditorStates.h"
#include "helpers/ProcessorFixture.h"
#include "model/SessionProperties.h"
#include "ui/FooterComponent.h"

using namespace ComponentTesting;

namespace
{
    constexpr int footerWidth = 850;
    const juce::Colour secondaryText { 0xff838383 };

    // The footer is built from members of the processor, so the processor is declared first: it is
    // constructed before the footer and destroyed after it.
    struct FooterFixture : testing::Test
    {
        FooterFixture() { footer.setSize (footerWidth, FooterComponent::height); }

        juce::DrawableButton* syncButton() { return findNamedChild<juce::DrawableButton> (footer, "syncButton"); }
        juce::DrawableButton* downloadButton() { return findNamedChild<juce::DrawableButton> (footer, "pluginDownloadButton"); }

        juce::Label* lastSyncLabel()
        {
            // Found by its justification and not by its text, because the label has to be found
            // while its text is empty or says something other than a sync time.
            return findChild<juce::Label> (footer, [] (juce::Label& l) { return l.getJustificationType() == juce::Justification::left; });
        }

        juce::Label* versionLabel()
        {
            return findChild<juce::Label> (footer, [] (juce::Label& l) { return l.getText() == "v0.1a"; });
        }

        VolsnapPluginAudioProcessor processor;
        FooterComponent footer { processor.account, processor.catalogue, processor.scheduler, processor.binding };
    };
}

TEST_F (FooterFixture, OffersSyncOnlyToTheOwnerOfTheTrack)
{
    struct Case
    {
        const char* name;
        nlohmann::json flags;
        bool syncShown;
    };

    // Only a real boolean login together with an explicit "not from another user" shows the
    // button. A missing owner flag hides it, and so does the text "true" in place of the boolean.
    const Case cases[] = {
        { "logged in, own track", { { "logged", true }, { "fromAnotherUser", false } }, true },
        { "logged out", { { "logged", false }, { "fromAnotherUser", false } }, false },
        { "track of another user", { { "logged", true }, { "fromAnotherUser", true } }, false },
        { "owner unknown", { { "logged", true } }, false },
        { "login as text", { { "logged", "true" }, { "fromAnotherUser", false } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case left. Without it, "owner unknown" would inherit the owner
        // flag of "track of another user" and no longer test a missing one.
        EditorStates::clearFlags (processor);
        EditorStates::setFlags (processor, c.flags);
        processor.triggerRefresh();
        const auto image = settle (footer);

        auto* sync = syncButton();
        auto* download = downloadButton();
        auto* lastSync = lastSyncLabel();
        auto* version = versionLabel();
        ASSERT_NE (download, nullptr);
        ASSERT_NE (lastSync, nullptr);
        ASSERT_NE (version, nullptr);

        // A button that doesn't exist and one that exists but is hidden both count as not shown,
        // so the null test has to come before the visibility test.
        EXPECT_EQ (sync != nullptr && sync->isVisible(), c.syncShown);
        // Beside the window's resize corner, not under it.
        EXPECT_EQ (download->getBounds(),
                   juce::Rectangle<int> (footerWidth - 25 - FooterComponent::resizeCornerRoom, 0, 20, 25));

        if (c.syncShown)
        {
            EXPECT_EQ (sync->getBounds(), juce::Rectangle<int> (5, 0, 20, 25));
            // The label starts where the button ends, at 5 + 20 = 25. Without the button it moves
            // to the left edge, so no gap remains.
            EXPECT_EQ (lastSync->getX(), 25);
            EXPECT_EQ (sync->getTooltip(), "Sync now");
        }
        else
        {
            EXPECT_EQ (lastSync->getX(), 0);
        }

        EXPECT_EQ (version->getRight(), download->getX());
        EXPECT_EQ (version->getJustificationType(), juce::Justification::right);
        // Counts pixels close to the text colour inside the label, which catches a label that has
        // its text but is covered or painted in another colour.
        EXPECT_GT (countPixels (image, version->getBounds(), near (secondaryText)), 0) << "version text is drawn";
        EXPECT_EQ (image.getPixelAt (footerWidth / 2, 1), juce::Colour (0xff121212));
    }
}

TEST_F (FooterFixture, ShowsTheLastSyncTimeInLocalTime)
{
    struct Case
    {
        const char* name;
        juce::Time syncTime;
        juce::String text;
    };

    // juce::Time counts months from zero, so 2 is March and 11 is December. The final true makes
    // the fields local time, which keeps the expected texts the same in any time zone. A default
    // Time stands for never synced and gives an empty text.
    const Case cases[] = {
        { "never synced", juce::Time(), "" },
        { "five past midnight", juce::Time (2024, 2, 5, 0, 5, 0, 0, true), "Last sync: 5 Mar 2024 12:05:00am" },
        { "afternoon", juce::Time (2024, 2, 5, 15, 7, 9, 0, true), "Last sync: 5 Mar 2024 3:07:09pm" },
        { "noon", juce::Time (2023, 11, 24, 12, 0, 0, 0, true), "Last sync: 24 Dec 2023 12:00:00pm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorStates::logIn (processor, c.syncTime);
        processor.triggerRefresh();
        const auto image = settle (footer);

        EXPECT_EQ (FooterComponent::lastSyncText (c.syncTime), c.text);
        ASSERT_NE (lastSyncLabel(), nullptr);
        EXPECT_EQ (lastSyncLabel()->getText(), c.text);
        // Works in both directions: a text must leave pixels in its colour, and an empty text must
        // leave none.
        EXPECT_EQ (countPixels (image, lastSyncLabel()->getBounds(), near (secondaryText)) > 0, c.text.isNotEmpty());
    }
}

TEST_F (FooterFixture, HidesSyncAfterLogout)
{
    EditorStates::logIn (processor);
    settle (footer);
    ASSERT_NE (syncButton(), nullptr);
    EXPECT_TRUE (syncButton()->isVisible());

    processor.logout();
    settle (footer);
    // The pointer is used without a null check, so this relies on the button staying among the
    // footer's children after logout, merely hidden.
    EXPECT_FALSE (syncButton()->isVisible());
}

TEST_F (ProcessorTest, SyncNowSyncsTheUserAndTheProjects)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);

    FooterComponent footer (processor.account, processor.catalogue, processor.scheduler, processor.binding);
    footer.setSize (footerWidth, FooterComponent::height);
    settle (footer);
    // Drops the requests made while logging in and opening the footer, so that the list compared
    // below holds only what the click caused.
    service().clearRequests();

    auto* sync = findNamedChild<juce::DrawableButton> (footer, "syncButton");
    ASSERT_NE (sync, nullptr);
    ASSERT_TRUE (sync->isVisible());
    sync->triggerClick();
    // triggerClick() posts a message instead of running the handler at once. The messages must be
    // pumped first, or there would be no sync yet for finishSyncs() to wait for.
    pumpMessages();
    finishSyncs (processor);
    settle (footer);

    std::vector<std::string> paths;
    for (const auto& request : service().requests())
        paths.push_back (request.method + " " + request.path);

    // Compares the whole list, so an extra request, a repeated one or a different order fails as
    // well as a missing one.
    EXPECT_EQ (paths, (std::vector<std::string> { "GET /api/v1/me", "GET /api/v1/projects" }));

    auto* label = findChild<juce::Label> (footer, [] (juce::Label& l) { return l.getText().startsWith ("Last sync: "); });
    ASSERT_NE (label, nullptr);
    // The sync time is read under the processor's data lock, taken only after the footer has
    // settled, so nothing here waits for the footer while holding it.
    const juce::ScopedLock lock (processor.dataLock);
    EXPECT_EQ (label->getText(), FooterComponent::lastSyncText (processor.lastSyncTime));
}

TEST_F (ProcessorTest, SyncNowDuringPlaybackSaysWhyNothingIsFetched)
{
    struct Case
    {
        const char* name;
        bool playing, recording;
        bool paused;
    };

    // The order matters: the last case runs on the same processor after two paused ones, and so
    // shows that the pause ends when the transport stops.
    const Case cases[] = {
        { "playing", true, false, true },
        { "recording", false, true, true },
        { "stopped again", false, false, false },
    };

    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);

    FooterComponent footer (processor.account, processor.catalogue, processor.scheduler, processor.binding);
    footer.setSize (footerWidth, FooterComponent::height);
    settle (footer);

    SwitchablePlayHead playHead;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service().clearRequests();
        playHead.playing = c.playing;
        playHead.recording = c.recording;
        // The processor learns the transport state from the play head while it handles a block, so
        // a block has to run before the click.
        playBlock (processor, &playHead);

        auto* sync = findNamedChild<juce::DrawableButton> (footer, "syncButton");
        ASSERT_NE (sync, nullptr);
        sync->triggerClick();
        pumpMessages();
        finishSyncs (processor);
        settle (footer);

        // Requests are cleared at the start of each pass, so the count is for this click alone:
        // none while paused, exactly one otherwise.
        EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), c.paused ? 0u : 1u);

        auto* label = findChild<juce::Label> (footer, [] (juce::Label& l) { return l.getJustificationType() == juce::Justification::left; });
        ASSERT_NE (label, nullptr);
        const juce::ScopedLock lock (processor.dataLock);
        EXPECT_EQ (label->getText(),
                   c.paused ? juce::String ("Sync paused while playing") : FooterComponent::lastSyncText (processor.lastSyncTime));
        EXPECT_TRUE (label->getText().isNotEmpty());
    }

    // The play head is a local of this test while the processor belongs to the fixture, so it is
    // detached before it goes out of scope.
    processor.setPlayHead (nullptr);
}

TEST_F (FooterFixture, DownloadButtonOpensTheDownloadPageInTheBrowser)
{
    // A stand-in browser that notes the address it was asked to open.
    const auto folder = juce::File::createTempFile ("volsnap-browser");
    folder.createDirectory();
    const auto opened = folder.getChildFile ("opened.txt");
    const auto browser = folder.getChildFile ("xdg-open");
    // The script writes to a ".part" file and then renames it, so the awaited file appears only
    // once its content is complete. It is saved without a byte order mark, which would keep "#!"
    // from being the first bytes.
    browser.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened.getFullPathName() + ".part\"\nmv \""
                                 + opened.getFullPathName() + ".part\" \"" + opened.getFullPathName() + "\"\n",
                             false,
                             false,
                             "\n");
    browser.setExecutePermission (true);

    const juce::String oldPath (std::getenv ("PATH"));
    // Putting the folder first makes a lookup of xdg-open find the script before an installed one.
    setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    setenv ("VOLSNAP_SERVICE_URL", "http://127.0.0.1:8123", 1);

    settle (footer);
    ASSERT_NE (downloadButton(), nullptr);
    EXPECT_TRUE (downloadButton()->getTooltip().isNotEmpty());
    downloadButton()->triggerClick();

    // The browser runs as a process of its own; give it ample time to start.
    for (auto attempt = 0; attempt < 500 && ! opened.existsAsFile(); ++attempt)
        pumpMessages (10);

    // The environment belongs to the whole test process, so it is put back before the checks and
    // later tests see the usual PATH.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    unsetenv ("VOLSNAP_SERVICE_URL");

    // A file that never appeared reads as an empty string, so running out of attempts fails here
    // too.
    EXPECT_EQ (opened.loadFileAsString(), "http://127.0.0.1:8123/plugin-download");
    folder.deleteRecursively();
}
