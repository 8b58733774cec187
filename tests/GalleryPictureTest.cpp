#include <gtest/gtest.h>

#include "helpers/GalleryInspection.h"
#include "helpers/JucePrinters.h"
#include "helpers/MessageLoop.h"
#include "helpers/MouseEvents.h"
#include "helpers/PictureServiceTest.h"

#include <cstdlib>

using namespace GalleryInspection;

namespace
{
    /** Three pictures a, b, c: small plug-in-size files and larger full-size ones. */
    class GalleryPictureTest : public PictureServiceTest
    {
    protected:
        static constexpr int fullWidth = 40, fullHeight = 30;

        void SetUp() override
        {
            std::vector<nlohmann::json> items;
            auto position = 0;

            for (const auto* id : { "a", "b", "c" })
            {
                fullAddresses[id] = service().addPictureFile (std::string (id) + "-full.png",
                                                              ReferenceService::makePng (fullWidth, fullHeight, 0x224488),
                                                              "image/png");
                items.push_back (pictureItem (id, ++position, addPicture (id), nullptr, fullAddresses[id]));
            }

            // The service keys items by item ids of their own, not by the pictures' ids.
            auto keyed = nlohmann::json::object();

            for (const auto& item : items)
                keyed["item-" + item["id"].get<std::string>()] = item;

            setTrack (keyed);
            bind();
            refreshPicturesAndWait (processor);

            gallery = std::make_unique<GalleryPictureComponent> (processor);
            gallery->setBounds (0, 0, 400, 300);
        }

        void TearDown() override { gallery.reset(); }

        /** Paints until the shown image stops changing with posted work. */
        void show (int index)
        {
            setImageIndex (index);
            settle (*gallery);
        }

        bool fullSizeHeld (const juce::String& id)
        {
            const juce::ScopedLock lock (processor.dataLock);
            return processor.fullSizeImages.count (id) > 0;
        }

        /** Waits for the full-size download of a picture and lets its announcement arrive. */
        void waitForFullSize (const juce::String& id)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return fullSizeHeld (id); }));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; }));
            settle (*gallery);
        }

        size_t fullSizeDownloadsOf (const char* id) { return downloadsOf (fullAddresses[id]); }

        ZoomedImageComponent& picture()
        {
            auto* child = zoomedImage (*gallery);
            EXPECT_NE (child, nullptr);
            return *child;
        }

        std::map<std::string, std::string> fullAddresses;
        std::unique_ptr<GalleryPictureComponent> gallery;
    };
}

TEST_F (GalleryPictureTest, ShowsThePluginSizePictureUntilItsFullSizeHasArrived)
{
    show (1);

    EXPECT_TRUE (picture().isVisible());
    EXPECT_EQ (picture().getBounds(), gallery->getLocalBounds());

    // The full size may already be there when this paint ran; either way it is "b".
    EXPECT_TRUE (picture().imageKey == "b" || picture().imageKey == "hdb") << picture().imageKey;

    waitForFullSize ("b");

    EXPECT_EQ (picture().imageKey, "hdb");
    EXPECT_EQ (picture().getImage().getBounds(), juce::Rectangle<int> (fullWidth, fullHeight));

    for (auto paint = 0; paint < 3; ++paint)
        ComponentTesting::render (*gallery);

    pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; });
    EXPECT_EQ (fullSizeDownloadsOf ("b"), 1u) << "asked for once, then no more once held";
    EXPECT_EQ (fullSizeDownloadsOf ("a"), 0u);
}

TEST_F (GalleryPictureTest, BeforeTheFullSizeArrivesThePluginSizePictureIsShown)
{
    // The full-size file of "c" is slow to come; meanwhile "c" shows at plug-in size.
    ReferenceService::Fault slow;
    slow.delayMs = 300;
    service().setFault ("GET", pathOf (fullAddresses["c"]), slow);

    show (2);
    EXPECT_EQ (picture().imageKey, "c");
    EXPECT_EQ (picture().getImage().getBounds(), juce::Rectangle<int> (4, 3));

    waitForFullSize ("c");
    EXPECT_EQ (picture().imageKey, "hdc");
    EXPECT_EQ (fullSizeDownloadsOf ("c"), 1u);
}

TEST_F (GalleryPictureTest, AnIndexOutsideThePicturesShowsTheFirstPicture)
{
    show (0);
    waitForFullSize ("a");
    show (2);
    ASSERT_TRUE (picture().imageKey.endsWith ("c"));

    for (const auto index : { 5, -1 })
    {
        show (2);
        show (index);
        EXPECT_TRUE (picture().isVisible());
        EXPECT_EQ (picture().imageKey, "hda") << index;
    }
}

TEST_F (GalleryPictureTest, HidesThePictureWhenTheTrackHasNone)
{
    show (0);
    ASSERT_TRUE (picture().isVisible());

    processor.clearPictures();
    settle (*gallery);

    EXPECT_FALSE (picture().isVisible());
}

TEST_F (GalleryPictureTest, RepaintingTheSamePictureKeepsItsZoom)
{
    show (0);
    waitForFullSize ("a");

    const auto event = MouseEvents::at (picture(), { 10, 10 });
    picture().mouseWheelMove (event, MouseEvents::wheel (1.0f));
    const auto zoomed = picture().getImage();
    ASSERT_NE (zoomed.getBounds(), juce::Rectangle<int> (fullWidth, fullHeight));

    processor.triggerRefresh();
    settle (*gallery);

    EXPECT_EQ (picture().getImage(), zoomed) << "the picture was not handed over again";
}

TEST_F (GalleryPictureTest, SwitchingBackToAHeldFullSizePictureShowsItAtOnce)
{
    show (0);
    waitForFullSize ("a");
    show (1);
    waitForFullSize ("b");

    setImageIndex (0);
    ComponentTesting::render (*gallery);

    EXPECT_EQ (picture().imageKey, "hda");
    pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; });
    EXPECT_EQ (fullSizeDownloadsOf ("a"), 1u);
}

TEST_F (GalleryPictureTest, ARefreshPostedBeforeTheGalleryIsGoneDoesNothing)
{
    show (0);
    processor.triggerRefresh();
    gallery.reset();
    pumpMessagesFor (20);
    SUCCEED();
}

/** Delivers mouse events through a real window, the way a user's mouse reaches the gallery. */
class GalleryPictureOnScreen : public GalleryPictureTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (scripts/with-display)";

        GalleryPictureTest::SetUp();
        show (0);
        waitForFullSize ("a");
        gallery->addToDesktop (0);
        gallery->setVisible (true);
        settle (*gallery);
        peer = gallery->getPeer();
        ASSERT_NE (peer, nullptr);
    }

    void TearDown() override
    {
        if (gallery != nullptr)
            gallery->removeFromDesktop();

        GalleryPictureTest::TearDown();
    }

    juce::int64 now() { return juce::Time::currentTimeMillis() + ++ticks; }

    /** Moves the pointer there (JUCE reads the live pointer position) and reports the event. */
    void moveTo (juce::Point<float> position, juce::ModifierKeys buttons = {})
    {
        juce::Desktop::setMousePosition (peer->localToGlobal (position).roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                position,
                                buttons,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                now());
    }

    juce::ComponentPeer* peer = nullptr;
    juce::int64 ticks = 0;
};

TEST_F (GalleryPictureOnScreen, EachWheelEventZoomsTwiceAndEachDragMovesOnce)
{
    auto& view = picture();
    moveTo ({ 200.0f, 150.0f });
    ASSERT_TRUE (view.isMouseOver());
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 150.0f }, now(), MouseEvents::wheel (1.0f));

    // 40 x 30 picture, two steps of 0.125.
    EXPECT_FLOAT_EQ (view.getZoom(), 0.25f);
    EXPECT_EQ (view.getVisibleArea(), juce::Rectangle<int> (4, 3, 30, 22));

    const auto pressed = juce::ModifierKeys::leftButtonModifier;
    moveTo ({ 200.0f, 150.0f }, pressed);
    moveTo ({ 202.0f, 151.0f }, pressed);
    moveTo ({ 200.0f, 150.0f });

    // The second delivery of the drag finds the anchor already moved: the picture moves once.
    EXPECT_EQ (view.getVisibleArea(), juce::Rectangle<int> (2, 2, 30, 22));
}
