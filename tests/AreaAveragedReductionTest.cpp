/*
 * Holds AreaAveragedReduction::reduce to the averages that AreaAverage::of gives for the same
 * picture and size. The table cases paint a picture, reduce it and compare both results by PSNR
 * and by largest difference, over several formats and ratios. Separate tests cover colour beside
 * transparency, a reduction stopped by its callback and input with nothing to reduce. Line
 * patterns are also drawn by JUCE, but only the PSNR of reduce decides whether those tests pass.
 */
#include <gtest/gtest.h>

#include "helpers/AreaAverage.h"
#include "sync/AreaAveragedReduction.h"

#include <functional>
#include <iostream>

using AreaAverage::Lines;

namespace
{
    using Painter = std::function<juce::Colour (int x, int y)>;

    /** A picture painted pixel by pixel, in the given format. */
    juce::Image paintedPicture (juce::Image::PixelFormat format, int width, int height, const Painter& painter)
    {
        juce::Image picture (format, width, height, true, juce::SoftwareImageType());
        juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);

        for (auto y = 0; y < height; ++y)
            for (auto x = 0; x < width; ++x)
                data.setPixelColour (x, y, painter (x, y));

        return picture;
    }

    juce::Colour alternatingColumns (int x, int) { return x % 2 == 0 ? juce::Colours::black : juce::Colours::white; }
    // In a 3 by 3 block five pixels are black and four white, so an exact average keeps 4/9 of the
    // light.
    juce::Colour gridOfThree (int x, int y) { return x % 3 == 0 || y % 3 == 0 ? juce::Colours::black : juce::Colours::white; }
    juce::Colour checker (int x, int y) { return (x + y) % 2 == 0 ? juce::Colours::darkblue : juce::Colours::orange; }

    juce::Colour noise (int x, int y)
    {
        // Seeding from the position gives a pixel the same colour in each run, whatever the
        // painting order. With y below 7919 no two positions share a seed: (1, 0) gives 7919 and
        // (0, 7918) gives 7918.
        juce::Random random (x * 7919 + y);
        // The mask sets alpha to 255, so the noise varies in colour only, also in the ARGB cases.
        return juce::Colour (static_cast<juce::uint32> (random.nextInt()) | 0xff000000u);
    }

    /** Opaque white in a disc, transparent around it, half-transparent red in one corner. */
    juce::Colour transparentEdges (int x, int y)
    {
        // This square lies clear of the disc: at (9, 9) both distances are -40.5, and the sum of
        // their squares, 3280.5, is above 1600.
        if (x < 10 && y < 10)
            return juce::Colours::red.withAlpha (0.5f);

        // The disc is centred for a 100 by 100 picture and reaches from column 10 to 89. In the 90
        // by 60 case its lower part is cut off.
        const auto dx = x - 49.5, dy = y - 49.5;
        return dx * dx + dy * dy < 40.0 * 40.0 ? juce::Colours::white : juce::Colours::transparentBlack;
    }

    struct ReductionCase
    {
        const char* name;
        juce::Image::PixelFormat format;
        int width, height;
        Painter painter;
        int reducedWidth, reducedHeight;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // ReductionCase; failures then show the name instead of raw bytes.
    void PrintTo (const ReductionCase& testCase, std::ostream* out) { *out << testCase.name; }

    class AreaAveragedReductionTable : public ::testing::TestWithParam<ReductionCase>
    {
    };

    constexpr double requiredPsnr = 35.0;
}

TEST_P (AreaAveragedReductionTable, EachPixelIsTheExactAverageOfTheAreaItCovers)
{
    const auto& reductionCase = GetParam();
    const auto picture = paintedPicture (reductionCase.format, reductionCase.width, reductionCase.height, reductionCase.painter);

    const auto reduced = AreaAveragedReduction::reduce (picture, reductionCase.reducedWidth, reductionCase.reducedHeight);

    ASSERT_TRUE (reduced.isValid());
    EXPECT_EQ (reduced.getFormat(), picture.getFormat());
    ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (reductionCase.reducedWidth, reductionCase.reducedHeight));

    const auto expected = AreaAverage::of (picture, reductionCase.reducedWidth, reductionCase.reducedHeight);
    const auto actual = AreaAverage::pixelsOf (reduced);
    EXPECT_GE (AreaAverage::psnr (actual, expected), requiredPsnr);
    EXPECT_LE (AreaAverage::largestDifference (actual, expected), 1.0) << "only the rounding to whole steps differs";
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    AreaAveragedReductionTable,
    ::testing::Values (
        ReductionCase { "HalvedExactly", juce::Image::RGB, 64, 48, checker, 32, 24 },
        ReductionCase { "QuarteredExactly", juce::Image::RGB, 64, 64, alternatingColumns, 16, 16 },
        ReductionCase { "ByThreeAndAThird", juce::Image::RGB, 330, 231, gridOfThree, 100, 70 },
        ReductionCase { "AnotherRatioEachWay", juce::Image::RGB, 300, 120, noise, 70, 50 },
        ReductionCase { "ToAColumnOnePixelWide", juce::Image::RGB, 97, 40, noise, 1, 13 },
        ReductionCase { "ToARowOnePixelHigh", juce::Image::RGB, 40, 97, gridOfThree, 13, 1 },
        ReductionCase { "ToASinglePixel", juce::Image::ARGB, 50, 30, noise, 1, 1 },
        ReductionCase { "BarelySmaller", juce::Image::ARGB, 101, 99, checker, 100, 98 },
        ReductionCase { "TransparentEdges", juce::Image::ARGB, 100, 100, transparentEdges, 30, 30 },
        ReductionCase { "OneChannel", juce::Image::SingleChannel, 90, 60, transparentEdges, 27, 18 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (AreaAveragedReductionAlpha, TransparentNeighboursDoNotDarkenTheColour)
{
    // White on the left half, transparent (whose stored colour is black) on the right.
    const auto picture = paintedPicture (juce::Image::ARGB, 4, 2, [] (int x, int) { return x < 2 ? juce::Colours::white : juce::Colours::transparentBlack; });

    const auto reduced = AreaAveragedReduction::reduce (picture, 1, 1);
    const auto colour = reduced.getPixelAt (0, 0);

    // Four of the eight pixels are opaque, so alpha averages 255 * 4 / 8 = 127.5 and may round
    // either way.
    EXPECT_NEAR (colour.getAlpha(), 128, 1);
    // Averaging the stored colours without weighting by alpha would give about 128 here; weighted
    // by alpha, the transparent black adds nothing.
    EXPECT_EQ (colour.getRed(), 255) << "half covered white is still white, only less opaque";
    EXPECT_EQ (colour.getGreen(), 255);
    EXPECT_EQ (colour.getBlue(), 255);
}

TEST (AreaAveragedReductionStop, AnAbandonedReductionGivesNoPicture)
{
    const auto picture = AreaAverage::linesPicture (Lines::grid, 60, 60);
    auto rowsRead = 0;

    // The callback answers false five times and true on the sixth call, so a count of 6 also shows
    // that it isn't asked again.
    const auto reduced = AreaAveragedReduction::reduce (picture, 20, 20, [&] { return ++rowsRead > 5; });

    EXPECT_FALSE (reduced.isValid());
    EXPECT_EQ (rowsRead, 6) << "it stops at the first row after being asked to";
}

TEST (AreaAveragedReductionStop, NothingToReduceGivesNoPicture)
{
    const auto picture = AreaAverage::linesPicture (Lines::grid, 6, 6);

    EXPECT_FALSE (AreaAveragedReduction::reduce ({}, 2, 2).isValid());
    EXPECT_FALSE (AreaAveragedReduction::reduce (picture, 0, 2).isValid());
    EXPECT_FALSE (AreaAveragedReduction::reduce (picture, 2, -1).isValid());
}

struct LinesCase
{
    const char* name;
    Lines lines;
};

void PrintTo (const LinesCase& testCase, std::ostream* out) { *out << testCase.name; }

class AreaAveragedReductionOfLines : public ::testing::TestWithParam<LinesCase>
{
};

/** What JUCE's software renderer makes of the same reduction, with its best resampling: the
    way pictures were drawn before they were reduced first. Measured and reported, not
    required of it. */
double psnrOfJuceDrawing (const juce::Image& picture, int width, int height, const AreaAverage::Pixels& expected)
{
    juce::Image drawn (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (drawn);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (picture, 0, 0, width, height, 0, 0, picture.getWidth(), picture.getHeight());
    return AreaAverage::psnr (AreaAverage::pixelsOf (drawn), expected);
}

TEST_P (AreaAveragedReductionOfLines, ReducedThreeAndAThirdTimesTheyKeepTheirShareOfLight)
{
    // At 3.3 source pixels to one, the areas start at different fractions of a pixel until the
    // eleventh starts at exactly 33, so the lines meet the area edges in ten different positions.
    constexpr int pictureSize = 330, reducedSize = 100;
    const auto picture = AreaAverage::linesPicture (GetParam().lines, pictureSize, pictureSize);
    const auto expected = AreaAverage::of (picture, reducedSize, reducedSize);

    const auto reduced = AreaAveragedReduction::reduce (picture, reducedSize, reducedSize);
    const auto psnr = AreaAverage::psnr (AreaAverage::pixelsOf (reduced), expected);
    const auto jucePsnr = psnrOfJuceDrawing (picture, reducedSize, reducedSize, expected);

    std::cout << GetParam().name << " lines 330 -> 100 pixels: area averages " << juce::String (psnr, 1)
              << " dB, JUCE's drawImage (high quality) " << juce::String (jucePsnr, 1) << " dB\n";
    // Properties go into GoogleTest's XML or JSON report and have no bearing on whether the test
    // passes.
    RecordProperty ("psnrDb", juce::String (psnr, 1).toStdString());
    RecordProperty ("jucePsnrDb", juce::String (jucePsnr, 1).toStdString());

    EXPECT_GE (psnr, requiredPsnr);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    AreaAveragedReductionOfLines,
    ::testing::Values (LinesCase { "Alternating", Lines::alternating }, LinesCase { "Grid", Lines::grid }),
    [] (const auto& info) { return std::string (info.param.name); });
