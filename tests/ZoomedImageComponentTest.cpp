#include <gtest/gtest.h>

#include "helpers/JucePrinters.h"
#include "helpers/MouseEvents.h"
#include "ui/ZoomedImageComponent.h"

namespace
{
    using Area = juce::Rectangle<int>;

    juce::Image pictureOfSize (int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics (image).fillAll (juce::Colours::orange);
        return image;
    }

    /** The gallery hands every event over the picture to it twice (its own delivery and the
        gallery's mouse listener); these helpers do the same. */
    void turnWheel (ZoomedImageComponent& view, float deltaY, int notches = 1)
    {
        const auto event = MouseEvents::at (view, { 10, 10 });

        for (auto notch = 0; notch < notches; ++notch)
        {
            view.mouseWheelMove (event, MouseEvents::wheel (deltaY));
            view.mouseWheelMove (event, MouseEvents::wheel (deltaY));
        }
    }

    /** Presses at from and drags to each point; the view is not on screen, so the pointer
        never counts as over it and the anchor stays where the press was. */
    void drag (ZoomedImageComponent& view, juce::Point<int> from, std::initializer_list<juce::Point<int>> to)
    {
        view.mouseDown (MouseEvents::at (view, from));

        for (const auto point : to)
            view.mouseDrag (MouseEvents::at (view, point));

        view.mouseUp (MouseEvents::at (view, to.size() > 0 ? *(to.end() - 1) : from));
    }

    Area shownSize (const ZoomedImageComponent& view) { return view.getImage().getBounds(); }

    struct ZoomedImageTest : ::testing::Test
    {
        ZoomedImageTest()
        {
            view.setBounds (0, 0, 500, 400);
            view.setPicture (pictureOfSize (1000, 800));
        }

        ZoomedImageComponent view;
    };
}

TEST_F (ZoomedImageTest, ShowsTheWholePictureUntilTheWheelTurns)
{
    EXPECT_EQ (view.getZoom(), 0.0f);
    EXPECT_EQ (shownSize (view), Area (0, 0, 1000, 800));
    EXPECT_EQ (view.getVisibleArea(), Area());
}

struct WheelCase
{
    const char* name;
    float deltaY;
    int notches;
    float zoom;
    Area visibleArea;
};

void PrintTo (const WheelCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZoomedImageWheel : public ZoomedImageTest,
                         public ::testing::WithParamInterface<WheelCase>
{
};

TEST_P (ZoomedImageWheel, ZoomsAroundTheFortyFivePercentPoint)
{
    const auto& wheelCase = GetParam();
    turnWheel (view, wheelCase.deltaY, wheelCase.notches);

    EXPECT_FLOAT_EQ (view.getZoom(), wheelCase.zoom);
    EXPECT_EQ (view.getVisibleArea(), wheelCase.visibleArea);
    EXPECT_EQ (shownSize (view), Area (wheelCase.visibleArea.getWidth(), wheelCase.visibleArea.getHeight()));
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ZoomedImageWheel,
    ::testing::Values (
        // One notch delivered twice: two steps of 0.125.
        WheelCase { "OneNotch", 1.0f, 1, 0.25f, { 112, 90, 750, 600 } },
        WheelCase { "HalfNotch", 0.5f, 1, 0.125f, { 56, 45, 875, 700 } },
        // 0.8 is the limit; the rectangle is then a fifth of the picture, at 36 % of its width.
        WheelCase { "ClampedAtTheLimit", 1.0f, 4, 0.8f, { 360, 288, 199, 159 } },
        WheelCase { "FarBeyondTheLimit", 1.0f, 40, 0.8f, { 360, 288, 199, 159 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ZoomedImageTest, ZoomingOutStopsAtTheWholePicture)
{
    turnWheel (view, 1.0f, 2);
    turnWheel (view, -1.0f, 3);

    EXPECT_EQ (view.getZoom(), 0.0f);
    EXPECT_EQ (shownSize (view), Area (1000, 800));

    // The steps down passed 0.375, 0.25 and 0.125; the rectangle of the last one is kept, only not shown.
    const Area zoomedArea (56, 45, 875, 700);
    EXPECT_EQ (view.getVisibleArea(), zoomedArea);

    drag (view, { 100, 100 }, { { 300, 300 } });
    EXPECT_EQ (shownSize (view), Area (1000, 800)) << "no panning without zoom";
    EXPECT_EQ (view.getVisibleArea(), zoomedArea);
}

struct DragCase
{
    const char* name;
    juce::Point<int> press;
    std::vector<juce::Point<int>> moves;
    Area visibleArea;
};

void PrintTo (const DragCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZoomedImageDrag : public ZoomedImageTest,
                        public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (ZoomedImageDrag, MovesTheRectangleWithThePointerWithinThePicture)
{
    const auto& dragCase = GetParam();
    turnWheel (view, 1.0f); // (112, 90, 750, 600)

    view.mouseDown (MouseEvents::at (view, dragCase.press));

    for (const auto point : dragCase.moves)
        view.mouseDrag (MouseEvents::at (view, point));

    EXPECT_EQ (view.getVisibleArea(), dragCase.visibleArea);
    EXPECT_EQ (shownSize (view), Area (750, 600));
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ZoomedImageDrag,
    ::testing::Values (
        // Dragging right shows more of the left part: the picture follows the pointer.
        DragCase { "RightAndDown", { 200, 200 }, { { 250, 230 } }, { 62, 60, 750, 600 } },
        DragCase { "LeftAndUp", { 200, 200 }, { { 150, 170 } }, { 162, 120, 750, 600 } },
        DragCase { "StopsAtTheLeftAndTopEdges", { 200, 200 }, { { 500, 380 } }, { 0, 0, 750, 600 } },
        DragCase { "StopsAtTheRightAndBottomEdges", { 400, 300 }, { { 0, 0 } }, { 250, 200, 750, 600 } },
        // Off screen the anchor stays at the press, so each step applies the whole distance again.
        DragCase { "RepeatsTheDistanceFromTheAnchor", { 200, 200 }, { { 180, 200 }, { 180, 200 } }, { 152, 90, 750, 600 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ZoomedImageTest, ADragWithoutAPressTakesThePositionAsTheMovement)
{
    turnWheel (view, 1.0f);
    view.mouseDrag (MouseEvents::at (view, { 12, -10 }));
    EXPECT_EQ (view.getVisibleArea(), Area (100, 100, 750, 600));

    view.mouseDown (MouseEvents::at (view, { 50, 50 }));
    view.mouseExit (MouseEvents::at (view, { 50, 50 }));
    view.mouseDrag (MouseEvents::at (view, { 0, 30 }));
    EXPECT_EQ (view.getVisibleArea(), Area (100, 70, 750, 600)) << "leaving the view drops the anchor";
}

TEST_F (ZoomedImageTest, ANewPictureIsShownWholeAndKeepsTheZoomForTheNextStep)
{
    turnWheel (view, 1.0f);
    view.setPicture (pictureOfSize (400, 300));

    EXPECT_EQ (shownSize (view), Area (400, 300));
    EXPECT_FLOAT_EQ (view.getZoom(), 0.25f);
    EXPECT_EQ (view.getVisibleArea(), Area (112, 90, 750, 600));

    // The old rectangle is clamped against the smaller picture and starts left of it;
    // only its part inside the picture is shown.
    drag (view, { 10, 10 }, { { 10, 10 } });
    EXPECT_EQ (view.getVisibleArea(), Area (-350, -300, 750, 600));
    EXPECT_EQ (shownSize (view), Area (400, 300));

    turnWheel (view, 1.0f);
    EXPECT_FLOAT_EQ (view.getZoom(), 0.5f);
    EXPECT_EQ (view.getVisibleArea(), Area (90, 67, 200, 150));
}

TEST (ZoomedImage, WithoutAPictureTheStepsShowNothingAndDoNotFail)
{
    ZoomedImageComponent view;
    view.setBounds (0, 0, 200, 100);

    turnWheel (view, 1.0f, 2);
    EXPECT_FLOAT_EQ (view.getZoom(), 0.5f);
    EXPECT_EQ (view.getVisibleArea(), Area());

    drag (view, { 5, 5 }, { { 50, 60 } });
    EXPECT_FALSE (view.getImage().isValid());

    turnWheel (view, -1.0f, 2);
    EXPECT_FALSE (view.getImage().isValid());

    const auto snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (100, 50).getAlpha(), 0) << "nothing is drawn";
}

TEST (ZoomedImage, DrawsThePictureScaledToFitAndCentred)
{
    ZoomedImageComponent view;
    view.setBounds (0, 0, 300, 100);
    view.setPicture (pictureOfSize (100, 100));

    const auto snapshot = view.createComponentSnapshot (view.getLocalBounds());

    EXPECT_EQ (snapshot.getPixelAt (150, 50), juce::Colours::orange);
    EXPECT_EQ (snapshot.getPixelAt (98, 50).getAlpha(), 0) << "left of the centred square";
    EXPECT_EQ (snapshot.getPixelAt (202, 50).getAlpha(), 0) << "right of the centred square";
    EXPECT_EQ (snapshot.getPixelAt (102, 50), juce::Colours::orange);
    EXPECT_EQ (snapshot.getPixelAt (198, 50), juce::Colours::orange);
}
