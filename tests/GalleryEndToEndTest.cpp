/*
 * Drives the plug-in editor the way a user does, against a local test service, and checks the
 * gallery from track choice to saved session. Each test makes a processor, logs in and opens an
 * editor on it, then alternates background work with settling the editor before it looks at the
 * result. The order matters: downloads must finish before the editor can take them in, and an
 * editor must be gone before its processor is. One test saves the session, reloads it with the
 * service out of reach and compares pixels, another checks layout and quiet painting, and the last
 * adds a picture while the editor is open.
 */
#include <gtest/gtest.h>

#include "helpers/ClosedLoopbackPort.h"
#include "helpers/GalleryInspection.h"
#include "helpers/JucePrinters.h"
#include "helpers/ProcessorFixture.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <cstdlib>

using namespace GalleryInspection;

namespace
{
    /** An editor of a processor, with the parts a user looks at. */
    struct OpenEditor
    {
        explicit OpenEditor (VolsnapPluginAudioProcessor& p) :
            processor (p), editor (p) { settle (editor); }

        // Searches the editor's component tree on each call, so it always finds the current
        // component. The component must already be attached, which for the gallery means that the
        // track has had a picture.
        TrackSelectorsComponent& selectors() { return *ComponentTesting::findChild<TrackSelectorsComponent> (editor); }
        // The gallery is attached the first time the track has a picture to show.
        GalleryPictureComponent& gallery() { return *ComponentTesting::findChild<GalleryPictureComponent> (editor); }
        GalleryControlsComponent& controls() { return *ComponentTesting::findChild<GalleryControlsComponent> (editor); }

        /** The id of the picture the gallery shows, whichever size it is shown in. */
        juce::String shownPictureId()
        {
            auto* picture = zoomedImage (gallery());
            if (picture == nullptr || ! picture->isVisible() || ! gallery().isVisible())
                return {};

            // Both sizes of a picture give the same id here: "hdpic-1001" loses its prefix and
            // becomes "pic-1001", while the plug-in-size key "pic-1001" is returned as it is.
            // Tests can therefore check which picture is shown without depending on whether its
            // full size has arrived.
            return picture->imageKey.startsWith (GalleryPictureComponent::fullSizeKeyPrefix)
                       ? picture->imageKey.substring (juce::String (GalleryPictureComponent::fullSizeKeyPrefix).length())
                       : picture->imageKey;
        }

        void clickNext()
        {
            // triggerClick only posts the click as a message, so nothing has changed until the
            // editor is settled.
            ComponentTesting::findNamedChild<juce::DrawableButton> (controls(), "nextButton")->triggerClick();
            settle (editor);
        }

        juce::String counter() { return shownText (counterLabel (controls())); }

        // The destructor body runs before the members are destroyed, so the processor lets go of
        // the editor while it still exists. The processor is only borrowed and has to outlive this
        // object.
        ~OpenEditor() { processor.editorBeingDeleted (&editor); }

        VolsnapPluginAudioProcessor& processor;
        VolsnapPluginAudioProcessorEditor editor;
    };

    /** The plug-in-size image a processor holds for a picture, as pixels to compare. */
    juce::Image heldImage (VolsnapPluginAudioProcessor& processor, const juce::String& id)
    {
        // The lock is held for the lookup and the copy. createCopy duplicates the pixels, so the
        // result stays usable after the lock is released and even after the processor is gone. An
        // unknown id gives an invalid image.
        const juce::ScopedLock lock (processor.dataLock);
        const auto found = processor.pictureImages.find (id);
        return found != processor.pictureImages.end() ? found->second.createCopy() : juce::Image();
    }

    bool samePixels (const juce::Image& first, const juce::Image& second)
    {
        // Two missing images do not count as equal, otherwise a picture lost in both places would
        // pass. An invalid second image fails too, because its empty bounds differ from those of a
        // valid first one.
        if (! first.isValid() || first.getBounds() != second.getBounds())
            return false;

        for (auto y = 0; y < first.getHeight(); ++y)
            for (auto x = 0; x < first.getWidth(); ++x)
                if (first.getPixelAt (x, y) != second.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** Points the processors at a port where nothing answers, for its lifetime. */
    class ServiceUnreachable
    {
    public:
        ServiceUnreachable()
        {
            // The old value is copied before setenv runs, since the pointer from getenv may not
            // survive the change. The check is needed because a std::string cannot be built from a
            // null pointer.
            if (const char* value = std::getenv (variable))
                previous = value;

            setenv (variable, port.url().toRawUTF8(), 1);
        }

        ~ServiceUnreachable() { setenv (variable, previous.c_str(), 1); }

    private:
        static constexpr const char* variable = "VOLSNAP_SERVICE_URL";
        ClosedLoopbackPort port;
        std::string previous;
    };

    using GalleryEndToEnd = ProcessorTest;

    /** Counts how often the children of a component are shown or hidden. */
    struct VisibilityChanges : juce::ComponentListener
    {
        explicit VisibilityChanges (juce::Component& parent)
        {
            // Only the direct children present at construction are watched; grandchildren and
            // children added later do not count.
            for (auto* child : parent.getChildren())
            {
                child->addComponentListener (this);
                watched.add (child);
            }
        }

        ~VisibilityChanges() override
        {
            for (auto& child : watched)
                if (child != nullptr)
                    child->removeComponentListener (this);
        }

        void componentVisibilityChanged (juce::Component&) override { ++count; }

        // Safe pointers turn null when a child is deleted, so the destructor unregisters only from
        // children that still exist.
        juce::Array<juce::Component::SafePointer<juce::Component>> watched;
        int count = 0;
    };

    /** A settled editor paints without showing or hiding anything: on screen every such
        change asks for another paint, and the window would never rest. */
    void expectRestfulPaint (juce::Component& editor, const char* situation)
    {
        // Listening starts right before the paint, so changes made while the editor was settling
        // are not counted.
        VisibilityChanges changes (editor);
        ComponentTesting::render (editor);
        EXPECT_EQ (changes.count, 0) << situation;
    }
}

TEST_F (GalleryEndToEnd, BindsATrackBrowsesItsPicturesAndShowsThemAgainWithoutTheService)
{
    // Declared outside the block because they carry the saved state and the expected pixels over
    // from the first processor to the second.
    juce::MemoryBlock session;
    juce::Image firstPicture, secondPicture;

    {
        auto& processor = makeProcessor();
        logIn (processor, ServiceFixture::alice);
        OpenEditor window (processor);
        auto& selectors = window.selectors();

        EXPECT_FALSE (ComponentTesting::isShown<GalleryPictureComponent> (window.editor)) << "no track bound yet";

        // The choices go from project to version to track, with a settle in between so that the
        // next chooser can be filled before a title is looked up in it.
        ASSERT_TRUE (chooseTitle (projectChooser (selectors), "Night Drive"));
        settle (window.editor);
        ASSERT_TRUE (chooseTitle (versionChooser (selectors), "Demo"));
        settle (window.editor);
        ASSERT_TRUE (chooseTitle (trackChooser (selectors), "Lead vocal"));
        finishBackgroundWork (processor);
        settle (window.editor);

        EXPECT_EQ (window.shownPictureId(), "pic-1001");
        EXPECT_EQ (window.counter(), "1 / 3");
        EXPECT_EQ (shownText (dateLabel (window.controls())), "Added: 5 Mar 2024 2:07:09pm");

        // The full-size picture replaces the plug-in-size one once it has arrived.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            settle (window.editor);
            return zoomedImage (window.gallery())->imageKey == "hdpic-1001";
        }));

        window.clickNext();
        EXPECT_EQ (window.shownPictureId(), "pic-1002");
        EXPECT_EQ (window.counter(), "2 / 3");

        // These are the plug-in-size images, although the gallery has already shown the first
        // picture in full size. They are what the reloaded session is measured against.
        firstPicture = heldImage (processor, "pic-1001");
        secondPicture = heldImage (processor, "pic-1002");
        processor.getStateInformation (session);
    }

    // The first editor closed with the block above, so no editor refers to a processor that goes
    // away here.
    processors.clear();

    // The host reloads the session on a machine where the service cannot be reached.
    ServiceUnreachable offline;
    // Made while the environment variable already points at the closed port, so what the checks
    // below find cannot have come from the service.
    auto& processor = makeProcessor();
    processor.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    finishSyncs (processor);

    OpenEditor window (processor);
    finishBackgroundWork (processor);
    settle (window.editor);
    auto& selectors = window.selectors();

    // Each chooser offers just the bound entry, numbered 1, as there is no service to list the
    // others.
    EXPECT_EQ (itemsOf (projectChooser (selectors)), (Items { { 1, "Night Drive" } }));
    EXPECT_EQ (itemsOf (versionChooser (selectors)), (Items { { 1, "Demo" } }));
    EXPECT_EQ (itemsOf (trackChooser (selectors)), (Items { { 1, "Lead vocal" } }));

    // The session was saved at "2 / 3" but the new editor starts at "1 / 3": the position in the
    // gallery is not carried over.
    EXPECT_EQ (window.shownPictureId(), "pic-1001") << "the editor opens on the first picture";
    EXPECT_EQ (window.counter(), "1 / 3");
    EXPECT_TRUE (samePixels (heldImage (processor, "pic-1001"), firstPicture));
    // Compares what is on screen, not just what is held. With no full size to fetch, the
    // plug-in-size picture has to be the one shown.
    EXPECT_TRUE (samePixels (zoomedImage (window.gallery())->getImage(), firstPicture));

    window.clickNext();
    EXPECT_EQ (window.shownPictureId(), "pic-1002");
    EXPECT_TRUE (samePixels (zoomedImage (window.gallery())->getImage(), secondPicture));
}

TEST_F (GalleryEndToEnd, TheEditorStacksSelectorsPictureAndControls)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    OpenEditor window (processor);

    const auto width = window.editor.getWidth();
    EXPECT_EQ (window.selectors().getBounds(), juce::Rectangle<int> (0, 35, width, 145));
    EXPECT_FALSE (ComponentTesting::isShown<GalleryPictureComponent> (window.editor));
    EXPECT_FALSE (ComponentTesting::isShown<GalleryControlsComponent> (window.editor));
    expectRestfulPaint (window.editor, "without pictures");

    const auto track = service().demoTrackOf (ServiceFixture::alice);
    using namespace SessionProperties;
    auto& state = processor.valueTreeState.state;
    // Binds the track by writing its ids straight into the state, without the choosers. The
    // refresh that follows then loads its pictures.
    state.setProperty (selectedProjectId, juce::String (track.projectId), nullptr);
    state.setProperty (selectedVersionId, juce::String (track.versionId), nullptr);
    state.setProperty (selectedTrackId, juce::String (track.trackId), nullptr);
    refreshPicturesAndWait (processor);
    settle (window.editor);

    expectRestfulPaint (window.editor, "with pictures");

    const auto height = window.editor.getHeight();
    const auto footerTop = height - 25;
    EXPECT_TRUE (window.gallery().isVisible());
    EXPECT_TRUE (window.controls().isVisible());
    EXPECT_EQ (window.controls().getBounds(), juce::Rectangle<int> (0, footerTop - 115, width, 115));
    // The selectors end at 35 + 145 = 180, so the gallery starts 10 below them at 190 and ends 10
    // above the controls. With a height of 600, the footer starts at 575, the controls at 460, and
    // the gallery is 260 high, ending at 450.
    EXPECT_EQ (window.gallery().getBounds(), juce::Rectangle<int> (10, 190, width - 20, footerTop - 115 - 10 - 190));
}

// With the editor open, a round that brings a new picture rebuilds the track from the sync and
// from the selectors the editor fills again: the picture is still fetched once, and shown.
TEST_F (GalleryEndToEnd, APictureAddedOnTheServiceIsFetchedOnceAndShownWithTheEditorOpen)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    OpenEditor window (processor);
    auto& selectors = window.selectors();

    ASSERT_TRUE (chooseTitle (projectChooser (selectors), "Night Drive"));
    settle (window.editor);
    ASSERT_TRUE (chooseTitle (versionChooser (selectors), "Demo"));
    settle (window.editor);
    ASSERT_TRUE (chooseTitle (trackChooser (selectors), "Lead vocal"));
    finishBackgroundWork (processor);
    settle (window.editor);
    ASSERT_EQ (window.counter(), "1 / 3");

    nlohmann::json projects;

    {
        // Takes a copy under the lock, so the edits below touch neither the processor's own data
        // nor need the lock.
        const juce::ScopedLock lock (processor.dataLock);
        projects = processor.projectsData();
    }

    // The file's answer is held back, so that the first rebuild still waits for it when the
    // selectors ask for theirs.
    const auto track = service().demoTrackOf (ServiceFixture::alice);
    const auto address = service().addPictureFile ("added.png", ReferenceService::makePng (5, 4, 0x445566), "image/png");
    // The fault and the request count go by path, so the base URL is cut off the front of the
    // address.
    const auto path = address.substr (service().baseUrl().size());
    ReferenceService::Fault slowFile;
    slowFile.delayMs = 300;
    service().setFault ("GET", path, slowFile);

    // Position 4 puts the picture behind the three existing ones, so the counter should go from "1
    // / 3" to "1 / 4". Both sizes share one address, so the request count below covers either of
    // them.
    projects["projects"][track.projectId]["versions"][track.versionId]["tracks"][track.trackId]["items"]["item-9"] = {
        { "id", "pic-added" },
        { "type", "picture" },
        { "position", 4 },
        { "url", { { "plugin", address }, { "full", address } } },
        { "description", "Added later" },
        { "inserted_at", "2024-06-01T10:00:00.000Z" }
    };
    service().setProjectsDocument ("acc-1", projects.dump());

    // Starts the sync round directly instead of waiting for the timer. The delay and the new
    // document must be in place before this call.
    processor.timerCallback();
    finishBackgroundWork (processor);
    settle (window.editor);

    EXPECT_EQ (service().requestsTo ("GET", path).size(), 1u);
    EXPECT_EQ (window.counter(), "1 / 4");
    EXPECT_EQ (window.shownPictureId(), "pic-1001") << "the gallery stays where it was";
}
