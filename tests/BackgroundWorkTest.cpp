#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/PictureServiceTest.h"
#include "model/SessionProperties.h"
#include "ui/GalleryPictureComponent.h"
#include "ui/QrCodePopupComponent.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace ComponentTesting;

namespace
{
    using Fault = ReferenceService::Fault;

    Fault delayed (int milliseconds)
    {
        Fault fault;
        fault.delayMs = milliseconds;
        return fault;
    }

    /** Long enough for everything a test checks meanwhile; the service cuts it short at the end. */
    constexpr int heldMs = 4000;

    /** Pictures of the bound track arriving in the background. */
    class BackgroundPictures : public PictureServiceTest
    {
    protected:
        /** A picture served under its id, optionally held back by the service. */
        nlohmann::json servedItem (const std::string& id, int position, int delayMs = 0)
        {
            const auto address = addPicture (id, 0x102030u * static_cast<unsigned int> (position));

            if (delayMs > 0)
                service().setFault ("GET", pathOf (address), delayed (delayMs));

            addresses[id] = address;
            return pictureItem (id, position, address, "picture " + id);
        }

        juce::MemoryBlock archived (const juce::Identifier& name) const
        {
            const auto value = property (name);
            const auto* block = value.getBinaryData();
            return block != nullptr ? *block : juce::MemoryBlock();
        }

        std::map<std::string, std::string> addresses;
    };
}

TEST_F (BackgroundPictures, TheArchiveShowsFirstAndEachFileJoinsAsItArrives)
{
    // A first binding puts picture a into the session's archive.
    setTrack (itemsOf ({ servedItem ("a", 1) }));
    bind();
    refreshPicturesAndWait (processor);
    ASSERT_EQ (heldIds(), juce::StringArray ({ "a" }));
    const auto archiveWithA = archived (SessionProperties::pictures);

    // The track grows by a slow b and a quick c; a fresh instance opens the saved session.
    setTrack (itemsOf ({ servedItem ("a", 1), servedItem ("b", 2, heldMs), servedItem ("c", 3) }));
    VolsnapPluginAudioProcessor reopened;
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    reopened.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    {
        const juce::ScopedLock lock (reopened.dataLock);
        reopened.setProjectsData (processor.projectsData());
    }

    reopened.refreshPictures();

    auto held = [&reopened] {
        const juce::ScopedLock lock (reopened.dataLock);
        juce::StringArray ids;

        for (const auto& [id, key] : reopened.pictureKeys)
            ids.add (id);

        return ids;
    };

    // a comes from the archive, decoded in the background, without a request.
    EXPECT_TRUE (reopened.isRefreshingPictures());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return held().contains ("a"); }));
    EXPECT_EQ (downloadsOf (addresses["a"]), 1u);

    // c shows while b is still held back; the archive waits for the complete set.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return held().contains ("c"); }));
    EXPECT_FALSE (held().contains ("b"));
    EXPECT_TRUE (reopened.isRefreshingPictures());
    EXPECT_EQ (*reopened.valueTreeState.state.getProperty (SessionProperties::pictures).getBinaryData(), archiveWithA);

    finishBackgroundWork (reopened);
    EXPECT_EQ (held(), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (reopened.pictureOrder, juce::StringArray ({ "a", "b", "c" }));
    EXPECT_NE (*reopened.valueTreeState.state.getProperty (SessionProperties::pictures).getBinaryData(), archiveWithA);
    EXPECT_EQ (reopened.pictureDescriptions.at ("b"), "picture b");
}

TEST_F (BackgroundPictures, ARebindWhileFilesArriveNeverMixesTwoTracks)
{
    setTracks ({ { "slow-track", itemsOf ({ servedItem ("s1", 1, heldMs / 2), servedItem ("s2", 2, heldMs / 2) }) },
                 { trackId, itemsOf ({ servedItem ("q1", 1), servedItem ("q2", 2) }) } });

    bind ("slow-track");
    processor.refreshPictures();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloadsOf (addresses["s1"]) == 1u && downloadsOf (addresses["s2"]) == 1u; }));

    bind();
    refreshPicturesAndWait (processor);
    EXPECT_EQ (heldIds(), juce::StringArray ({ "q1", "q2" }));

    // The first track's files finish after the re-bind: they are dropped.
    pumpMessagesFor (heldMs / 2 + 500);
    drainMessages();
    EXPECT_EQ (heldIds(), juce::StringArray ({ "q1", "q2" }));
    EXPECT_EQ (processor.pictureOrder, juce::StringArray ({ "q1", "q2" }));
    EXPECT_FALSE (processor.isRefreshingPictures());
}

TEST_F (BackgroundPictures, AFileThatFailedIsFetchedAgainOnlyInTheNextSyncRound)
{
    const auto missing = missingPictureAddress ("gone");
    setTrack (itemsOf ({ servedItem ("a", 1), pictureItem ("gone", 2, missing) }));
    bind();

    // The choosers rebuild, and with them the picture model, at every projects sync.
    for (int rebuild = 0; rebuild < 3; ++rebuild)
        refreshPicturesAndWait (processor);

    EXPECT_EQ (downloadsOf (missing), 1u);
    EXPECT_EQ (heldIds(), juce::StringArray ({ "a" }));

    processor.timerCallback();
    refreshPicturesAndWait (processor);
    EXPECT_EQ (downloadsOf (missing), 2u);
}

TEST_F (BackgroundPictures, AnArchivedPictureStaysWhenItsFileFailedEarlier)
{
    // A session whose archive holds picture a.
    setTrack (itemsOf ({ servedItem ("a", 1) }));
    bind();
    refreshPicturesAndWait (processor);
    juce::MemoryBlock session;
    processor.getStateInformation (session);

    // Another instance, where a's file cannot be had any more, has failed to fetch it ...
    VolsnapPluginAudioProcessor other;
    {
        const juce::ScopedLock lock (other.dataLock);
        auto document = processor.projectsData();
        document["projects"][projectId]["versions"][versionId]["tracks"][trackId]["items"]["a"]["url"]["plugin"] =
            missingPictureAddress ("a");
        other.setProjectsData (std::move (document));
    }

    other.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    other.valueTreeState.state.removeProperty (SessionProperties::pictures, nullptr);
    refreshPicturesAndWait (other);
    ASSERT_EQ (downloadsOf (missingPictureAddress ("a")), 1u);

    // ... and then loads the session: a comes from its archive.
    other.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    refreshPicturesAndWait (other);

    const juce::ScopedLock lock (other.dataLock);
    EXPECT_EQ (other.pictureKeys.count ("a"), 1u);
    EXPECT_EQ (downloadsOf (missingPictureAddress ("a")), 1u);
}

TEST_F (BackgroundPictures, TheGalleryAsksOnceForAFullSizeFileThatFails)
{
    auto item = servedItem ("a", 1);
    item["url"]["full"] = missingPictureAddress ("a-full");
    setTrack (itemsOf ({ item }));
    bind();
    refreshPicturesAndWait (processor);

    GalleryPictureComponent gallery (processor.pictures, processor.reductions, processor.binding);
    gallery.setBounds (0, 0, 300, 200);

    // Every refresh looks for the full-size picture.
    for (int refresh = 0; refresh < 20; ++refresh)
    {
        processor.triggerRefresh();
        render (gallery);
        pumpMessages (10);
    }

    finishBackgroundWork (processor);
    EXPECT_EQ (downloadsOf (missingPictureAddress ("a-full")), 1u);
}

TEST_F (BackgroundPictures, HostCallsFromAnotherThreadReturnWhileFilesAreHeldBack)
{
    setTrack (itemsOf ({ servedItem ("a", 1, heldMs) }));
    bind();
    VolsnapPluginAudioProcessorEditor editor (processor);
    settle (editor);

    processor.refreshPictures();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloadsOf (addresses["a"]) == 1u; }));

    // A host saving and restoring the session from a thread of its own, the editor open.
    std::atomic<bool> done { false };
    juce::MemoryBlock saved;
    std::thread host ([&] {
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        done = true;
    });

    const auto returned = pumpMessagesUntil ([&] { return done.load(); });
    host.join();

    ASSERT_TRUE (returned);
    EXPECT_TRUE (processor.isRefreshingPictures()) << "the file was still held back when the host's calls returned";
    EXPECT_GT (saved.getSize(), 0u);
    finishBackgroundWork (processor);
}

namespace
{
    /** Counts every paint of the window it covers, without taking clicks. */
    struct PaintProbe : juce::Component
    {
        PaintProbe() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    /** The editor in a real window on the display, beside another window of the host. */
    class EditorWindow : public PictureServiceTest
    {
    protected:
        void SetUp() override
        {
            if (std::getenv ("DISPLAY") == nullptr)
                GTEST_SKIP() << "needs an X display (scripts/with-display)";

            editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (processor);
            editor->addAndMakeVisible (probe);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            probe.setBounds (editor->getLocalBounds());
            probe.setAlwaysOnTop (true);

            hostWindow.setBounds (900, 0, 200, 100);
            hostWindow.setWantsKeyboardFocus (true);
            hostWindow.addToDesktop (0);
            hostWindow.setVisible (true);
            settle (*editor);
        }

        void TearDown() override
        {
            editor.reset();
            hostWindow.removeFromDesktop();
        }

        QrCodePopupComponent& popup() { return *findChild<QrCodePopupComponent> (*editor); }

        void showPopupWithCode()
        {
            processor.openLoginPopup();
            ASSERT_TRUE (pumpMessagesUntil ([&] {
                settle (*editor);
                auto* shown = findChild<QrCodePopupComponent> (*editor);
                return shown != nullptr && shown->isVisible() && shown->isAwaitingValidation();
            }));
        }

        /** The paints of the window over a second in which nothing changes. */
        int idlePaints()
        {
            settle (*editor);
            pumpMessagesFor (300);
            probe.paints = 0;
            pumpMessagesFor (1000);
            return probe.paints;
        }

        juce::Component hostWindow;
        PaintProbe probe;
        std::unique_ptr<VolsnapPluginAudioProcessorEditor> editor;
    };
}

TEST_F (EditorWindow, TheLoginPopupTakesTheKeyboardOnlyWhenItAppears)
{
    if (! pumpMessagesUntil ([&] { hostWindow.grabKeyboardFocus(); return hostWindow.hasKeyboardFocus (false); }))
        GTEST_SKIP() << "the display gives the window no keyboard focus";

    showPopupWithCode();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return popup().hasKeyboardFocus (true); }));

    // The user goes back to the host's window: the turning spinner repaints, the focus stays there.
    ASSERT_TRUE (pumpMessagesUntil ([&] { hostWindow.grabKeyboardFocus(); return hostWindow.hasKeyboardFocus (false); }));

    for (int check = 0; check < 20; ++check)
    {
        pumpMessagesFor (100);
        EXPECT_TRUE (hostWindow.hasKeyboardFocus (false)) << "check " << check;
    }
}

TEST_F (EditorWindow, AnIdleWindowDoesNotRepaint)
{
    EXPECT_EQ (idlePaints(), 0) << "nothing shown";

    setTrack (itemsOf ({ pictureItem ("a", 1, addPicture ("a")) }));
    bind();
    refreshPicturesAndWait (processor);
    EXPECT_EQ (idlePaints(), 0) << "a picture shown";

    // The spinner turns while the popup shows, and stops with it.
    showPopupWithCode();
    EXPECT_GT (idlePaints(), 0);
    processor.closeLoginPopup();
    EXPECT_EQ (idlePaints(), 0) << "after the popup was closed";
}
