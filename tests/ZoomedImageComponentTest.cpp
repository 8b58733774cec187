/*
 * Drives a ZoomedImageComponent with made-up mouse events and checks which part of the picture it
 * shows, first through its zoom and coordinates, then through pixels of a snapshot. The fixture
 * provides a view with a picture already set, and the parameterised suites build on it for wheel
 * steps, the anchor under the pointer and drags. Zoom runs from 0, the whole picture, to 0.8, and
 * the part shown is 1 minus the zoom in both directions. Visible areas and picture points are in
 * pixels of the current picture, pointer positions in pixels of the view.
 */
#include <gtest/gtest.h>

#include "helpers/JucePrinters.h"
#include "helpers/MouseEvents.h"
#include "ui/ZoomedImageComponent.h"

#include <vector>

namespace
{
    using Area = juce::Rectangle<float>;
    using Point = juce::Point<float>;

    /** The wheel delta JUCE gives one notch of a mouse wheel on Linux; other platforms give others. */
    constexpr float linuxNotch = 50.0f / 256.0f;

    juce::Image pictureOfSize (int width, int height, juce::Colour colour = juce::Colours::orange)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        // The temporary Graphics is gone at the end of the statement, so the fill is finished
        // before the image is handed on.
        juce::Graphics (image).fillAll (colour);
        return image;
    }

    // deltaY belongs to each event, not to the whole turn: three notches send the same delta three
    // times, all at the same place.
    void turnWheel (ZoomedImageComponent& view, Point at, float deltaY, int notches = 1, bool smooth = false)
    {
        auto wheel = MouseEvents::wheel (deltaY);
        wheel.isSmooth = smooth;

        for (auto notch = 0; notch < notches; ++notch)
            view.mouseWheelMove (MouseEvents::at (view, at.roundToInt()), wheel);
    }

    /** Presses at from and drags through each point (positions may lie outside the view, as
        JUCE reports them while the button is held). */
    void drag (ZoomedImageComponent& view, juce::Point<int> from, const std::vector<juce::Point<int>>& through)
    {
        // Each later event is derived from this one press, so the drag keeps a single starting
        // point however many moves follow.
        const auto press = MouseEvents::at (view, from);
        view.mouseDown (press);

        for (const auto point : through)
            view.mouseDrag (MouseEvents::dragTo (press, point));

        // The button is released where the last move ended; with no moves it is a plain click, and
        // back() is not called on an empty vector.
        view.mouseUp (MouseEvents::dragTo (press, through.empty() ? from : through.back()));
    }

    void expectNear (Point actual, Point expected, const char* what)
    {
        EXPECT_NEAR (actual.x, expected.x, 0.01f) << what;
        EXPECT_NEAR (actual.y, expected.y, 0.01f) << what;
    }

    /** A 1000 x 800 picture in a 500 x 400 view: drawn at half size over the whole view. */
    struct ZoomedImageTest : ::testing::Test
    {
        // 500 / 1000 and 400 / 800 are both 0.5, so the picture fills the view without margins and
        // view point (250, 200) is picture point (500, 400). The tests' numbers depend on this.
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
    EXPECT_EQ (view.getVisibleArea(), Area (0, 0, 1000, 800));
    expectNear (view.picturePointAt ({ 250, 200 }), { 500, 400 }, "centre");
}

// One run of the wheel: the delta of each event, how many events are sent, and the zoom expected
// after the last of them.
struct WheelCase
{
    const char* name;
    float deltaY;
    bool smooth;
    int events;
    float zoom;
};

// GoogleTest finds this overload through the type's namespace and names the case in its messages
// instead of dumping the bytes of the struct.
void PrintTo (const WheelCase& testCase, std::ostream* out) { *out << testCase.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ZoomedImageWheel : public ZoomedImageTest,
                         public ::testing::WithParamInterface<WheelCase>
{
};

TEST_P (ZoomedImageWheel, OneNotchIsOneStepWithinTheZoomRange)
{
    const auto& wheelCase = GetParam();
    turnWheel (view, { 250, 200 }, wheelCase.deltaY, wheelCase.events, wheelCase.smooth);

    EXPECT_FLOAT_EQ (view.getZoom(), wheelCase.zoom);

    // A zoom of 0.125 leaves 0.875 of each side, 875 x 700 pixels; the limit of 0.8 leaves 200 x
    // 160.
    const auto part = 1.0f - wheelCase.zoom;
    EXPECT_NEAR (view.getVisibleArea().getWidth(), 1000.0f * part, 0.01f);
    EXPECT_NEAR (view.getVisibleArea().getHeight(), 800.0f * part, 0.01f);
}

// Six notches give 0.75 and a seventh would give 0.875, so the run of 40 shows that the zoom stays
// at 0.8. Smooth events count 0.125 for a whole unit: 0.5 gives 0.0625, and ten times 0.1 gives
// 0.125.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    ZoomedImageWheel,
    ::testing::Values (
        // Whatever delta a platform gives a notch, a notch is one step of 0.125.
        WheelCase { "LinuxNotch", linuxNotch, false, 1, 0.125f },
        WheelCase { "LargerNotch", 120.0f / 256.0f, false, 1, 0.125f },
        WheelCase { "WholeUnitNotch", 1.0f, false, 1, 0.125f },
        WheelCase { "ThreeNotches", linuxNotch, false, 3, 0.375f },
        // 0.8 is the limit: the shown part is then a fifth of the picture.
        WheelCase { "HeldAtTheLimit", linuxNotch, false, 40, 0.8f },
        WheelCase { "TowardsTheUserFromTheWholePicture", -linuxNotch, false, 3, 0.0f },
        // A trackpad zooms in proportion to its movement.
        WheelCase { "SmoothHalfUnit", 0.5f, true, 1, 0.0625f },
        WheelCase { "SmoothSmallMovements", 0.1f, true, 10, 0.125f }),
    [] (const auto& info) { return std::string (info.param.name); });

struct AnchorCase
{
    const char* name;
    Point pointer;
    std::vector<int> notches; // each turn of the wheel: notches in (positive) or out (negative)
};

void PrintTo (const AnchorCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZoomedImageAnchor : public ZoomedImageTest,
                          public ::testing::WithParamInterface<AnchorCase>
{
};

// For the pointer at (50, 40) the point is (100, 80). After one notch the part is 875 wide, and
// its left edge must be at 100 - 0.1 * 875 = 12.5 to keep that point in place.
TEST_P (ZoomedImageAnchor, ThePointUnderThePointerStaysUnderIt)
{
    const auto& anchorCase = GetParam();
    // Taken once, before the first turn, so that small errors adding up over several turns would
    // show too.
    const auto underPointer = view.picturePointAt (anchorCase.pointer);

    for (const auto turn : anchorCase.notches)
    {
        // The sign of a turn chooses the direction and its size the number of events.
        turnWheel (view, anchorCase.pointer, turn > 0 ? linuxNotch : -linuxNotch, std::abs (turn));
        expectNear (view.picturePointAt (anchorCase.pointer), underPointer, "after a turn");

        const auto visible = view.getVisibleArea();
        EXPECT_TRUE (Area (0, 0, 1000, 800).contains (visible)) << visible.toString();
    }
}

// No case goes beyond six notches, 0.75, so the limit does not interfere. The last one passes
// through 0.625, 0.375 and 0.5 and ends at 0, the whole picture.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    ZoomedImageAnchor,
    ::testing::Values (AnchorCase { "Centre", { 250, 200 }, { 1, 2, 3 } },
                       AnchorCase { "UpperLeft", { 50, 40 }, { 1, 1, 1, 1 } },
                       AnchorCase { "LowerRight", { 480, 390 }, { 6 } },
                       AnchorCase { "Corner", { 0, 0 }, { 3 } },
                       AnchorCase { "InAndOutAgain", { 120, 300 }, { 5, -2, 1, -4 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ZoomedImageTest, ZoomingOutStopsAtTheWholePicture)
{
    turnWheel (view, { 100, 100 }, linuxNotch, 2);
    // Zooming out around another point than zooming in: keeping the pointer's point alone would
    // put the left edge at 650 - 0.8 * 875 = -50 after the first notch. The third notch is one
    // more than was zoomed in.
    turnWheel (view, { 400, 300 }, -linuxNotch, 3);

    EXPECT_EQ (view.getZoom(), 0.0f);
    EXPECT_EQ (view.getVisibleArea(), Area (0, 0, 1000, 800));

    drag (view, { 100, 100 }, { { 300, 300 } });
    EXPECT_EQ (view.getVisibleArea(), Area (0, 0, 1000, 800)) << "no panning without zoom";
}

// A press and the positions dragged through; moves needs at least one entry, since the test takes
// the last as the place of release.
struct DragCase
{
    const char* name;
    juce::Point<int> press;
    std::vector<juce::Point<int>> moves;
    bool heldAtAnEdge; // the picture cannot follow all the way
};

void PrintTo (const DragCase& testCase, std::ostream* out) { *out << testCase.name; }

class ZoomedImageDrag : public ZoomedImageTest,
                        public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (ZoomedImageDrag, ThePictureMovesWithThePointerPixelForPixel)
{
    const auto& dragCase = GetParam();
    turnWheel (view, { 250, 200 }, linuxNotch, 2); // half a picture width from each edge to spare

    // At zoom 0.25 the part is 750 x 600 from (125, 100), and one view pixel is 1.5 picture
    // pixels. The press at (200, 200) grabs (425, 400); dragging by (50, 30) moves the part to
    // (50, 55), where the release point (250, 230) shows (425, 400) again.
    const auto grabbed = view.picturePointAt (dragCase.press.toFloat());
    const auto release = dragCase.moves.back();
    drag (view, dragCase.press, dragCase.moves);

    const auto visible = view.getVisibleArea();
    EXPECT_TRUE (Area (0, 0, 1000, 800).contains (visible)) << visible.toString();
    EXPECT_NEAR (visible.getWidth(), 750.0f, 0.01f) << "dragging does not zoom";

    if (dragCase.heldAtAnEdge)
    {
        // One edge is enough here, and the comparison is exact: the part has to stop on the
        // border, not merely near it.
        EXPECT_TRUE (visible.getX() == 0.0f || visible.getRight() == 1000.0f || visible.getY() == 0.0f
                     || visible.getBottom() == 800.0f)
            << visible.toString();
    }
    else
    {
        expectNear (view.picturePointAt (release.toFloat()), grabbed, "the grabbed point is under the pointer");
    }
}

// The drag by (300, 180) asks for 450 x 270 picture pixels, and the one by (-400, -300) for 600 x
// 450, where only 125 and 100 are free on either side.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    ZoomedImageDrag,
    ::testing::Values (
        DragCase { "RightAndDown", { 200, 200 }, { { 250, 230 } }, false },
        DragCase { "LeftAndUp", { 200, 200 }, { { 150, 170 } }, false },
        DragCase { "InSeveralSteps", { 200, 200 }, { { 210, 200 }, { 230, 190 }, { 260, 180 } }, false },
        // Off the view the picture still follows, as long as the button is held.
        DragCase { "BeyondTheView", { 480, 380 }, { { 520, 410 } }, false },
        DragCase { "StopsAtTheLeftAndTopEdges", { 200, 200 }, { { 500, 380 } }, true },
        DragCase { "StopsAtTheRightAndBottomEdges", { 400, 300 }, { { 0, 0 } }, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ZoomedImageTest, ANewPictureIsShownWhole)
{
    turnWheel (view, { 100, 100 }, linuxNotch, 3);
    // Moves the part as well, so that both the zoom and the position have something to lose.
    drag (view, { 100, 100 }, { { 120, 110 } });

    view.setPicture (pictureOfSize (400, 300));

    EXPECT_EQ (view.getZoom(), 0.0f);
    EXPECT_EQ (view.getVisibleArea(), Area (0, 0, 400, 300));
}

// Unlike setPicture, setSharperPicture keeps the zoom and the place. The part goes from (50, 62.5)
// - (675, 562.5) to four times those coordinates, because they count pixels of the new, four times
// larger picture.
TEST_F (ZoomedImageTest, ASharperVersionOfThePictureKeepsThePartShown)
{
    turnWheel (view, { 100, 100 }, linuxNotch, 3);
    drag (view, { 100, 100 }, { { 120, 110 } });
    const auto before = view.getVisibleArea();
    const auto pointed = view.picturePointAt ({ 300, 150 });

    view.setSharperPicture (pictureOfSize (4000, 3200));

    EXPECT_FLOAT_EQ (view.getZoom(), 0.375f);
    expectNear (view.getVisibleArea().getPosition(), before.getPosition() * 4.0f, "same place");
    expectNear (view.getVisibleArea().getBottomRight(), before.getBottomRight() * 4.0f, "same size");
    expectNear (view.picturePointAt ({ 300, 150 }), pointed * 4.0f, "the same place of the picture");
}

// Uses a view of its own, since the fixture's already has a picture.
TEST (ZoomedImage, WithoutAPictureTheStepsShowNothingAndDoNotFail)
{
    ZoomedImageComponent view;
    view.setBounds (0, 0, 200, 100);

    turnWheel (view, { 50, 50 }, linuxNotch, 2);
    drag (view, { 5, 5 }, { { 50, 60 } });
    turnWheel (view, { 50, 50 }, -linuxNotch, 2);

    EXPECT_EQ (view.getVisibleArea(), Area());
    const auto snapshot = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (100, 50).getAlpha(), 0) << "nothing is drawn";
}

// The height limits the scale to 1, so the square covers x from 100 to 200. The samples lie about
// two pixels either side of its edges, away from any blending there.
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

TEST (ZoomedImage, ZoomedInItDrawsOnlyTheShownPart)
{
    // Left half red, right half blue; zoomed in on the right, within the centred square.
    juce::Image picture (juce::Image::ARGB, 100, 100, true);
    juce::Graphics (picture).fillAll (juce::Colours::red);
    {
        // The block ends this Graphics before the picture is handed to the view.
        juce::Graphics g (picture);
        g.setColour (juce::Colours::blue);
        g.fillRect (50, 0, 50, 100);
    }

    ZoomedImageComponent view;
    view.setBounds (0, 0, 300, 100);
    view.setPicture (picture);
    // The pointer is over picture x = 90, nine tenths across the square; at zoom 0.5 the part is
    // 50 wide and starts at 90 - 0.9 * 50 = 45.
    turnWheel (view, { 190, 50 }, linuxNotch, 4); // the part is half the picture, from x = 45

    EXPECT_NEAR (view.getVisibleArea().getX(), 45.0f, 0.01f);
    const auto snapshot = view.createComponentSnapshot (view.getLocalBounds());

    // The part is drawn at twice its size, so the colours meet at 100 + (50 - 45) * 2 = 110.
    EXPECT_EQ (snapshot.getPixelAt (105, 50), juce::Colours::red) << "the last tenth of the red half";
    EXPECT_EQ (snapshot.getPixelAt (150, 50), juce::Colours::blue);
    EXPECT_EQ (snapshot.getPixelAt (197, 50), juce::Colours::blue);
    // Drawn whole at this scale, the picture would reach from x = 10 to x = 210 and cover both
    // outer samples.
    EXPECT_EQ (snapshot.getPixelAt (95, 50).getAlpha(), 0) << "nothing outside the centred square";
    EXPECT_EQ (snapshot.getPixelAt (205, 50).getAlpha(), 0) << "nothing outside the centred square";
}
