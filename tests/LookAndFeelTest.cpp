/*
 * Renders components with the plug-in's look and feel into images and checks single pixels, so the
 * tests see what is really drawn. Sample points are chosen by geometry: one inside the face,
 * others on the outline or beside a shape. Icons are checked through the set of colours they
 * paint, and the window and control colours by asking the look and feel directly.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "helpers/ComponentTesting.h"
#include "ui/look/ButtonIcon.h"
#include "ui/look/VolsnapLookAndFeel.h"

using namespace ComponentTesting;

namespace
{
    const juce::Colour panel { VolsnapLookAndFeel::panelColour };
    const juce::Colour black { 0xff000000 };

    /** Compares colours up to the rounding of premultiplied pixels. */
    void expectColour (juce::Colour actual, juce::Colour expected)
    {
        // Pixels are stored with their colour multiplied by alpha, and converting back loses a
        // little. An expected red of 100 therefore passes from 97 to 103.
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), 2) << actual.toDisplayString (true).toStdString();
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 3) << actual.toDisplayString (true).toStdString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 3) << actual.toDisplayString (true).toStdString();
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 3) << actual.toDisplayString (true).toStdString();
    }

    /** The colours a drawing covers with ink (pixels that are not transparent). */
    std::set<juce::uint32> inkColours (const juce::Drawable& drawable)
    {
        constexpr int size = 64;
        // The last argument clears the image to transparent, so pixels the drawing does not touch
        // are left out below.
        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            // The graphics context ends with this block, so drawing is finished before the pixels
            // are read.
            juce::Graphics g (image);
            drawable.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }

        std::set<juce::uint32> colours;
        // Only fully opaque pixels count. Anti-aliased edges are partly transparent, and their
        // rounded colours would add shades the icon does not have.
        for (auto y = 0; y < size; ++y)
            for (auto x = 0; x < size; ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() == 0xff)
                    colours.insert (pixel.getARGB());

        return colours;
    }

    // Components only refer to a look and feel and do not own it. As a member it outlives the
    // components, which are locals of the tests.
    struct LookAndFeelFixture : testing::Test
    {
        VolsnapLookAndFeel lookAndFeel;
    };
}

TEST (VolsnapLookAndFeelColours, WindowIsBlackAndTheRestIsV4)
{
    VolsnapLookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 v4;

    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), black);
    EXPECT_EQ (VolsnapLookAndFeel::windowBackgroundColour(), black);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId), v4.findColour (juce::TextButton::buttonColourId));
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::textColourId), v4.findColour (juce::ComboBox::textColourId));
}

TEST_F (LookAndFeelFixture, TextButtonFaceFollowsItsState)
{
    struct Case
    {
        const char* name;
        bool enabled;
        juce::Button::ButtonState state;
        juce::Colour face;
    };

    // The button has no keyboard focus, which scales the saturation of the face by 0.9. The other
    // faces are derived from this one.
    const auto unfocused = panel.withMultipliedSaturation (0.9f);
    const Case cases[] = {
        { "normal", true, juce::Button::buttonNormal, unfocused },
        { "disabled", false, juce::Button::buttonNormal, unfocused.withMultipliedAlpha (0.5f) },
        { "pressed", true, juce::Button::buttonDown, unfocused.contrasting (0.2f) },
        { "under the mouse", true, juce::Button::buttonOver, unfocused.contrasting (0.1f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 60, 30);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red); // ignored
        button.setEnabled (c.enabled);
        button.setState (c.state);

        const auto image = render (button);
        // (4, 4) lies in the face. (0, 0) and (59, 29) are opposite corners of the 60 by 30
        // button; black there means the outline has square corners.
        expectColour (image.getPixelAt (4, 4), c.face);
        expectColour (image.getPixelAt (0, 0), black);
        expectColour (image.getPixelAt (59, 29), black);
    }
}

TEST_F (LookAndFeelFixture, TextEditorKeepsThePanelFaceAndABlackOutline)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&lookAndFeel);
    editor.setBounds (0, 0, 120, 30);
    // The editor's own background colour must have no effect: the face is still expected in the
    // panel colour.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);

    const auto image = render (editor);
    expectColour (image.getPixelAt (10, 15), panel);
    expectColour (image.getPixelAt (0, 0), black);
    expectColour (image.getPixelAt (119, 15), black);
}

TEST_F (LookAndFeelFixture, ComboBoxDrawsItsTextAgainOnlyWhenTallEnough)
{
    struct Case
    {
        int height;
        bool textInTheMiddle;
    };

    for (const auto& c : { Case { 80, true }, Case { 30, false } })
    {
        SCOPED_TRACE (c.height);
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setBounds (0, 0, 400, c.height);
        box.addItem ("Mix", 1);
        box.setSelectedId (1, juce::dontSendNotification);

        // The box's own label shows the text on the left; the extra copy is centred.
        const auto image = render (box);
        const auto text = box.findColour (juce::ComboBox::textColourId);
        // The band covers x 150 to 249 and y 30 to 49, so its middle is the centre of the 400 by
        // 80 box, far from the label's text on the left.
        const auto centreBand = juce::Rectangle<int> (150, 30, 100, 20);
        EXPECT_EQ (countPixels (image, centreBand, near (text, 60)) > 0, c.textInTheMiddle);
        // The label's own text must be there at both heights.
        EXPECT_GT (countPixels (image, { 0, 0, 60, c.height }, near (text, 60)), 0);
        expectColour (image.getPixelAt (100, 2), panel);
    }
}

TEST_F (LookAndFeelFixture, ComboBoxArrowPointsDownInItsButtonArea)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    constexpr int width = 200;
    box.setBounds (0, 0, width, 30);

    const auto image = render (box);
    const juce::Colour arrow (VolsnapLookAndFeel::arrowColour);

    // The triangle is fitted into (w - 24, 8, 14, 15): wide at its top, a point at its bottom.
    expectColour (image.getPixelAt (width - 17, 12), arrow);
    // At y 12 a triangle filling that box spans about x 178 to 188. The points tested are 183, its
    // middle, and 179, near its left edge.
    expectColour (image.getPixelAt (width - 21, 12), arrow);
    // By y 19 it has narrowed to about 181 to 185, so x 177 shows the face although it is still
    // inside the box.
    expectColour (image.getPixelAt (width - 23, 19), panel);
    // The box runs from y 8 to 22, so 6 lies above it and 23 is the first row below.
    expectColour (image.getPixelAt (width - 17, 6), panel);
    expectColour (image.getPixelAt (width - 17, 23), panel);
}

TEST (ButtonIcon, GivesEachStateItsColourAndTheTexts)
{
    struct Case
    {
        bool greyWhenIdle;
        juce::uint32 normal;
        juce::uint32 over;
    };

    // The flag swaps the idle and hover colours; the pressed colour is the same in both cases.
    for (const auto& c : { Case { false, IconColours::white, IconColours::grey },
                           Case { true, IconColours::grey, IconColours::white } })
    {
        SCOPED_TRACE (c.greyWhenIdle);
        juce::DrawableButton button ("icon", juce::DrawableButton::ImageFitted);
        setButtonIcon (button, BinaryData::logout_svg, BinaryData::logout_svgSize, "Logout", c.greyWhenIdle);

        EXPECT_EQ (button.getTooltip(), "Logout");
        EXPECT_EQ (button.getTitle(), "Logout");

        ASSERT_NE (button.getNormalImage(), nullptr);
        ASSERT_NE (button.getOverImage(), nullptr);
        ASSERT_NE (button.getDownImage(), nullptr);
        EXPECT_EQ (button.getNormalImage()->getOutlineAsPath().isEmpty(), false);

        // Comparing whole sets demands exactly one colour, so a part of the SVG left in another
        // colour would fail.
        EXPECT_EQ (inkColours (*button.getNormalImage()), std::set<juce::uint32> { c.normal });
        EXPECT_EQ (inkColours (*button.getOverImage()), std::set<juce::uint32> { c.over });
        EXPECT_EQ (inkColours (*button.getDownImage()), std::set<juce::uint32> { IconColours::pressed });
    }
}
