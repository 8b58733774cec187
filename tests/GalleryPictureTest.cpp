#include <gtest/gtest.h>

#include "helpers/AreaAverage.h"
#include "helpers/GalleryInspection.h"
#include "helpers/JucePrinters.h"
#include "helpers/MessageLoop.h"
#include "helpers/MouseEvents.h"
#include "helpers/PictureServiceTest.h"

#include <cstdlib>
#include <iostream>

using namespace GalleryInspection;

namespace
{
    /** How late a full-size file comes when a test looks at what shows before it: long beyond
        the few paints the test makes first, which take about 100 ms each in a
        ThreadSanitizer build. */
    constexpr int slowFullSizeMs = 2000;

    /** Three pictures a, b, c: small plug-in-size files and larger full-size ones. */
    class GalleryPictureTest : public PictureServiceTest
    {
    protected:
        // Ten times the plug-in size of 4 x 3 in both directions. The shape is the same, so a part
        // of one picture can be compared with the same part of the other.
        static constexpr int fullWidth = 40, fullHeight = 30;

        void SetUp() override
        {
            std::vector<nlohmann::json> items;
            auto position = 0;

            for (const auto* id : { "a", "b", "c" })
            {
                // The address is kept per id, because tests use it later to delay that file or to
                // count its downloads.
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
            // The pictures have to be with the processor before the gallery is built, so that the
            // first paint already has something to show.
            refreshPicturesAndWait (processor);

            gallery = std::make_unique<GalleryPictureComponent> (processor.pictures, processor.reductions, processor.binding);
            gallery->setBounds (0, 0, 400, 300);
        }

        // The gallery works on the processor's pictures, reductions and binding, so it goes first,
        // while the fixture still has them.
        void TearDown() override { gallery.reset(); }

        /** Paints until the shown image stops changing with posted work. */
        void show (int index)
        {
            setImageIndex (index);
            settle (*gallery);
        }

        bool fullSizeHeld (const juce::String& id) { return processor.fullSizeImageOf (id).has_value(); }

        /** Waits for the full-size download of a picture and lets its announcement arrive. */
        void waitForFullSize (const juce::String& id)
        {
            // A failed ASSERT in this helper leaves only the helper; the calling test goes on to
            // its own checks.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return fullSizeHeld (id); }));
            // The image can be held while its job is still running, so this also waits until the
            // pool is empty before the gallery is settled.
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

    // Every paint is a chance to ask for the full size again, so several are made once it is held,
    // and the count below must stay at one.
    for (auto paint = 0; paint < 3; ++paint)
        ComponentTesting::render (*gallery);

    pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; });
    EXPECT_EQ (fullSizeDownloadsOf ("b"), 1u) << "asked for once, then no more once held";
    // "a" has not been shown in this test, and no full size is fetched ahead of being shown.
    EXPECT_EQ (fullSizeDownloadsOf ("a"), 0u);
}

TEST_F (GalleryPictureTest, BeforeTheFullSizeArrivesThePluginSizePictureIsShown)
{
    // The full-size file of "c" is slow to come; meanwhile "c" shows at plug-in size.
    ReferenceService::Fault slow;
    slow.delayMs = slowFullSizeMs;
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
    // With the full size of "a" held beforehand, the loop can expect exactly "hda" instead of
    // either key.
    waitForFullSize ("a");
    show (2);
    ASSERT_TRUE (picture().imageKey.endsWith ("c"));

    for (const auto index : { 5, -1 })
    {
        // Goes back to "c" each time, so that the index itself has to bring up the first picture.
        // Without this, -1 would pass merely because 5 had left "a" showing.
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

TEST_F (GalleryPictureTest, ShowsThePictureAgainWhenThePicturesComeBack)
{
    show (0);
    processor.clearPictures();
    settle (*gallery);
    ASSERT_FALSE (picture().isVisible());

    // The track's pictures again, led by the very picture shown before.
    refreshPicturesAndWait (processor);
    // The picture coming back can have the same key as the one hidden before, so the gallery must
    // make the view visible again even though the key has not changed.
    settle (*gallery);

    EXPECT_TRUE (picture().isVisible());
    EXPECT_EQ (picture().getBounds(), gallery->getLocalBounds());
    // Accepts "a" as well as "hda", since this test does not wait for the full size.
    EXPECT_TRUE (picture().imageKey.endsWith ("a")) << picture().imageKey;
}

TEST_F (GalleryPictureTest, RepaintingTheSamePictureKeepsItsZoom)
{
    show (0);
    // Without this wait the full size could arrive during the test and replace the picture whose
    // zoom is being checked.
    waitForFullSize ("a");

    const auto event = MouseEvents::at (picture(), { 10, 10 });
    picture().mouseWheelMove (event, MouseEvents::wheel (1.0f));
    const auto zoomedArea = picture().getVisibleArea();
    // Zoom 0 is the whole picture. If the wheel had done nothing, the checks after the refresh
    // would prove nothing.
    ASSERT_GT (picture().getZoom(), 0.0f);

    processor.triggerRefresh();
    settle (*gallery);

    EXPECT_GT (picture().getZoom(), 0.0f) << "the picture was not handed over again";
    EXPECT_EQ (picture().getVisibleArea(), zoomedArea);
}

TEST_F (GalleryPictureTest, TheFullSizeArrivingKeepsTheZoomAndThePartShown)
{
    ReferenceService::Fault slow;
    slow.delayMs = slowFullSizeMs;
    service().setFault ("GET", pathOf (fullAddresses["c"]), slow);

    show (2);
    ASSERT_EQ (picture().imageKey, "c");

    // Zoomed in on the plug-in-size picture, near its lower right.
    picture().mouseWheelMove (MouseEvents::at (picture(), { 300, 220 }), MouseEvents::wheel (1.0f));
    const auto relativeArea = picture().getVisibleArea() / 4.0f; // the plug-in size is 4 pixels wide
    const auto zoom = picture().getZoom();

    waitForFullSize ("c");
    ASSERT_EQ (picture().imageKey, "hdc");

    EXPECT_EQ (picture().getZoom(), zoom);
    const auto fullArea = picture().getVisibleArea() / static_cast<float> (fullWidth);
    EXPECT_NEAR (fullArea.getX(), relativeArea.getX(), 0.001f);
    EXPECT_NEAR (fullArea.getY() * fullWidth / fullHeight, relativeArea.getY() * 4.0f / 3.0f, 0.001f);
    EXPECT_NEAR (fullArea.getWidth(), relativeArea.getWidth(), 0.001f);
}

TEST_F (GalleryPictureTest, SwitchingBackToAHeldFullSizePictureShowsItAtOnce)
{
    show (0);
    waitForFullSize ("a");
    show (1);
    waitForFullSize ("b");

    // The refresh the change posts shows it, with no download to wait for.
    setImageIndex (0);
    // Pumps the messages already posted instead of polling, so a gallery that had to wait for a
    // download would fail here.
    ComponentTesting::pumpMessages();

    EXPECT_EQ (picture().imageKey, "hda");
    // Lets any download that was started come to its end, so that a second request would show up
    // in the count.
    pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; });
    EXPECT_EQ (fullSizeDownloadsOf ("a"), 1u);
}

TEST_F (GalleryPictureTest, ARefreshPostedBeforeTheGalleryIsGoneDoesNothing)
{
    show (0);
    processor.triggerRefresh();
    // The refresh is still waiting in the message queue when the gallery is destroyed; it is
    // delivered by the pumping below and must not touch the deleted component.
    gallery.reset();
    pumpMessagesFor (20);
    // Reaching this line without a crash is the whole check.
    SUCCEED();
}

/** Delivers mouse events through a real window, the way a user's mouse reaches the gallery. */
class GalleryPictureOnScreen : public GalleryPictureTest
{
protected:
    void SetUp() override
    {
        // Skipping returns before the gallery is made and the test body is not run, but TearDown
        // still is, which is why it checks for null.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (scripts/with-display)";

        GalleryPictureTest::SetUp();
        show (0);
        // The full size is in place before the window opens, so the picture is not swapped in the
        // middle of a gesture.
        waitForFullSize ("a");
        gallery->addToDesktop (0);
        gallery->setVisible (true);
        settle (*gallery);
        // The peer exists only once the gallery is on the desktop. It belongs to the component and
        // goes with removeFromDesktop, so this pointer is not to be used after that.
        peer = gallery->getPeer();
        ASSERT_NE (peer, nullptr);
    }

    void TearDown() override
    {
        if (gallery != nullptr)
            gallery->removeFromDesktop();

        GalleryPictureTest::TearDown();
    }

    // Gives each event a later time than the one before, even within one millisecond: two calls at
    // clock time 1000 return 1001 and 1002 when ticks starts at 0.
    juce::int64 now() { return juce::Time::currentTimeMillis() + ++ticks; }

    /** Moves the pointer there (JUCE reads the live pointer position) and reports the event. */
    void moveTo (juce::Point<float> position, juce::ModifierKeys buttons = {})
    {
        // The desktop takes whole screen coordinates, while the event below takes the position
        // within the window, so the same point is given in both forms.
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

TEST_F (GalleryPictureOnScreen, OneWheelNotchZoomsOneStepAroundThePointerAndADragMovesWithIt)
{
    auto& view = picture();
    const juce::Point<float> pointer { 200.0f, 150.0f };
    moveTo (pointer);
    ASSERT_TRUE (view.isMouseOver());
    // Taken before the wheel moves; zooming around the pointer means this point of the picture
    // stays under it.
    const auto underPointer = view.picturePointAt (pointer);

    // One notch as JUCE reports it on Linux.
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, pointer, now(), MouseEvents::wheel (50.0f / 256.0f));

    // The notch is a delta of 50 / 256, about 0.2, and still counts as one whole step.
    EXPECT_FLOAT_EQ (view.getZoom(), ZoomedImageComponent::zoomStep);
    EXPECT_NEAR (view.picturePointAt (pointer).x, underPointer.x, 0.01f);
    EXPECT_NEAR (view.picturePointAt (pointer).y, underPointer.y, 0.01f);

    // The grabbed point of the picture follows the pointer across the screen.
    const auto pressed = juce::ModifierKeys::leftButtonModifier;
    const juce::Point<float> released { 180.0f, 140.0f };
    const auto grabbed = view.picturePointAt (pointer);
    // The button state makes the gesture: a button appearing at the same place is the press, the
    // moves with it held are the drag, and the call without buttons is the release.
    moveTo (pointer, pressed);
    moveTo ({ 190.0f, 145.0f }, pressed);
    moveTo (released, pressed);
    moveTo (released);

    // The drag ends 20 to the left and 10 up. The picture point that was under (200, 150) must now
    // be under (180, 140).
    EXPECT_NEAR (view.picturePointAt (released).x, grabbed.x, 0.01f);
    EXPECT_NEAR (view.picturePointAt (released).y, grabbed.y, 0.01f);
}

/** A picture whose full size has detail its plug-in size lacks: stripes one pixel wide. */
class GalleryPictureAtDisplayScale : public PictureServiceTest
{
protected:
    static constexpr int galleryWidth = 400, galleryHeight = 300;

    void SetUp() override
    {
        // The last argument clears the image to black, so painting every even column white leaves
        // stripes one pixel wide.
        juce::Image stripes (juce::Image::RGB, 2 * galleryWidth, 2 * galleryHeight, true);

        for (auto x = 0; x < stripes.getWidth(); x += 2)
            stripes.clear ({ x, 0, 1, stripes.getHeight() }, juce::Colours::white);

        // PNG keeps pixels exactly, so the stripes come back from the service unblurred.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (stripes, png);
        const auto full = service().addPictureFile ("stripes-full.png", std::string (static_cast<const char*> (png.getData()), png.getDataSize()), "image/png");
        fullAddress = full;

        // The plug-in-size picture is given one grey of its own, so any stripes that are drawn can
        // only come from the full size.
        setTrack (itemsOf ({ pictureItem ("s", 1, addPicture ("s", 0x808080), nullptr, full) }));
        bind();
        refreshPicturesAndWait (processor);

        gallery = std::make_unique<GalleryPictureComponent> (processor.pictures, processor.reductions, processor.binding);
        gallery->setBounds (0, 0, galleryWidth, galleryHeight);
    }

    void TearDown() override { gallery.reset(); }

    /** The share of neighbouring pixels along a row that differ strongly: 1 for stripes drawn
        pixel for pixel, about 0 for a picture too small to hold them. */
    double stripeContrast (float scale)
    {
        const auto image = gallery->createComponentSnapshot (gallery->getLocalBounds(), true, scale);
        const auto y = image.getHeight() / 2;
        auto contrasting = 0, pairs = 0;

        // Reads the middle half of the middle row, away from the edges, which also keeps x + 1
        // inside the image. An 800 pixel wide snapshot gives x from 200 to 599, so 400 pairs; if
        // all of them differ the result is 400 / 400 = 1.
        for (auto x = image.getWidth() / 4; x < image.getWidth() * 3 / 4; ++x, ++pairs)
            if (std::abs (image.getPixelAt (x, y).getBrightness() - image.getPixelAt (x + 1, y).getBrightness()) > 0.5f)
                ++contrasting;

        return static_cast<double> (contrasting) / pairs;
    }

    std::string fullAddress;
    std::unique_ptr<GalleryPictureComponent> gallery;
};

TEST_F (GalleryPictureAtDisplayScale, TwiceTheScaleDrawsTheFullSizePixelForPixel)
{
    ReferenceService::Fault slow;
    slow.delayMs = slowFullSizeMs;
    service().setFault ("GET", pathOf (fullAddress), slow);
    settle (*gallery);

    // Until the full size arrives the plug-in size is all there is, and it holds no stripes.
    ASSERT_EQ (zoomedImage (*gallery)->imageKey, "s");
    EXPECT_LT (stripeContrast (2.0f), 0.05);

    ASSERT_TRUE (pumpMessagesUntil ([&] { settle (*gallery); return zoomedImage (*gallery)->imageKey == "hds"; }));

    // At 2x the gallery's 400 x 300 points are 800 x 600 pixels, one per pixel of the full size.
    EXPECT_GT (stripeContrast (2.0f), 0.95);
}

/** A full-size picture of one-pixel grid lines, three and a third times the gallery's size. */
class GalleryPictureSmallerThanItsPixels : public PictureServiceTest
{
protected:
    static constexpr int galleryWidth = 200, galleryHeight = 150;

    void SetUp() override
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (lines, png);
        const auto full = service().addPictureFile ("lines-full.png", std::string (static_cast<const char*> (png.getData()), png.getDataSize()), "image/png");

        setTrack (itemsOf ({ pictureItem ("l", 1, addPicture ("l"), nullptr, full) }));
        bind();
        refreshPicturesAndWait (processor);

        gallery = std::make_unique<GalleryPictureComponent> (processor.pictures, processor.reductions, processor.binding);
        gallery->setBounds (0, 0, galleryWidth, galleryHeight);
        // Tests of this fixture start with the full size showing. If it does not arrive, the
        // failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE (pumpMessagesUntil ([&] { settle (*gallery); return view().imageKey == "hdl"; }));
    }

    void TearDown() override { gallery.reset(); }

    ZoomedImageComponent& view() { return *zoomedImage (*gallery); }

    /** Paints until the view holds the picture reduced to the size it is drawn at, at 1x. */
    bool reducedPictureArrives()
    {
        return pumpMessagesUntil ([&] {
            settle (*gallery);
            // The wanted size follows the current zoom, so a reduction left from another zoom does
            // not count. An empty size means that no reduction is wanted, and then this would wait
            // in vain; call it only while the picture is drawn smaller than its pixels.
            const auto size = view().reducedSizeAt (1.0f);
            return ! size.isEmpty() && view().getReducedPicture().getBounds() == size;
        });
    }

    /** A view like the gallery's, drawing the picture as it was drawn before reductions. */
    std::unique_ptr<ZoomedImageComponent> unreducedView()
    {
        // Stands outside the gallery, so nothing hands it a reduced picture. With the same bounds
        // and the same image it serves as the baseline to compare with.
        auto plain = std::make_unique<ZoomedImageComponent>();
        plain->setBounds (view().getBounds());
        plain->setPicture (view().getImage());
        return plain;
    }

    static void zoomIn (ZoomedImageComponent& zoomed, int notches)
    {
        // Turns the wheel at the centre, so two views given the same number of notches show the
        // same part of the picture.
        for (auto notch = 0; notch < notches; ++notch)
            zoomed.mouseWheelMove (MouseEvents::at (zoomed, { galleryWidth / 2, galleryHeight / 2 }), MouseEvents::wheel (1.0f));
    }

    // 660 x 495 has the gallery's 4:3 shape and fits it without borders: 660 / 200 and 495 / 150
    // are both 3.3. Being no whole number, the ratio makes the averaged areas cut through pixels.
    const juce::Image lines = AreaAverage::linesPicture (AreaAverage::Lines::grid, 660, 495);
    std::unique_ptr<GalleryPictureComponent> gallery;
};

TEST_F (GalleryPictureSmallerThanItsPixels, ItDrawsTheExactAreaAveragesOfThePicture)
{
    ASSERT_TRUE (reducedPictureArrives());
    ASSERT_EQ (view().getReducedPicture().getBounds(), juce::Rectangle<int> (galleryWidth, galleryHeight));

    // Computed from the source picture and not from the gallery's reduction, so an error in the
    // reduction cannot hide in the expected image.
    const auto expected = AreaAverage::of (lines, galleryWidth, galleryHeight);
    const auto drawn = AreaAverage::pixelsOf (ComponentTesting::render (*gallery), { galleryWidth, galleryHeight });
    const auto psnr = AreaAverage::psnr (drawn, expected);

    const auto plain = unreducedView();
    // Printed for comparison only; the test does not depend on how well the unreduced drawing
    // does.
    const auto unreducedPsnr = AreaAverage::psnr (AreaAverage::pixelsOf (ComponentTesting::render (*plain), { galleryWidth, galleryHeight }), expected);
    std::cout << "Grid lines 660 -> 200 pixels in the gallery: " << juce::String (psnr, 1) << " dB, drawn unreduced "
              << juce::String (unreducedPsnr, 1) << " dB\n";

    EXPECT_GE (psnr, 35.0);
}

TEST_F (GalleryPictureSmallerThanItsPixels, ZoomedInPartWayTheNewSizeIsReducedAndDrawn)
{
    ASSERT_TRUE (reducedPictureArrives());
    zoomIn (view(), 1);

    // The zoom asks for a new size, so the reduction has to be awaited again before it can be
    // measured.
    ASSERT_TRUE (reducedPictureArrives());
    const auto size = view().getReducedPicture().getBounds();
    EXPECT_GT (size.getWidth(), galleryWidth) << "zoomed in, the whole picture is drawn larger";

    // The shown part of the reduction starts where the picture's origin falls, on whole pixels.
    const auto visible = view().getVisibleArea();
    // Screen pixels per picture pixel. If 330 of the 660 pixels were visible, the scale would be
    // 200 / 330, about 0.61, and a visible area starting at x = 165 would start at pixel 100 of a
    // reduction 400 wide.
    const auto scale = static_cast<float> (galleryWidth) / visible.getWidth();
    const juce::Rectangle<int> shown (juce::roundToInt (visible.getX() * scale), juce::roundToInt (visible.getY() * scale), galleryWidth, galleryHeight);

    // The whole picture is averaged at the new size first and then cropped, because the reduction
    // covers the whole picture and not just the visible part.
    const auto expected = AreaAverage::cropped (AreaAverage::of (lines, size.getWidth(), size.getHeight()), shown);
    const auto drawn = AreaAverage::pixelsOf (ComponentTesting::render (*gallery), { galleryWidth, galleryHeight });
    EXPECT_GE (AreaAverage::psnr (drawn, expected), 35.0);
}

TEST_F (GalleryPictureSmallerThanItsPixels, ZoomedInToAPixelOrMoreItDrawsThePicturesOwnPixels)
{
    ASSERT_TRUE (reducedPictureArrives());

    // At the deepest zoom a fifth of the picture, 132 pixels, fills the gallery's 200.
    const auto deepest = juce::roundToInt (ZoomedImageComponent::maximumZoom / ZoomedImageComponent::zoomStep) + 1;
    zoomIn (view(), deepest);
    settle (*gallery);
    ASSERT_FLOAT_EQ (view().getZoom(), ZoomedImageComponent::maximumZoom);
    // 132 picture pixels across 200 screen pixels is about 1.5 each, an enlargement, so there is
    // nothing to reduce.
    EXPECT_TRUE (view().reducedSizeAt (1.0f).isEmpty());

    const auto plain = unreducedView();
    zoomIn (*plain, deepest);

    const auto drawn = AreaAverage::pixelsOf (ComponentTesting::render (*gallery), { galleryWidth, galleryHeight });
    const auto unreduced = AreaAverage::pixelsOf (ComponentTesting::render (*plain), { galleryWidth, galleryHeight });
    // Demands identical pixels, unlike the 35 dB limits above, because both views should draw the
    // same source the same way here.
    EXPECT_EQ (AreaAverage::largestDifference (drawn, unreduced), 0.0) << "drawn as before there were reductions";
}
