#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

/**
    A picture reduced the plain way, for checking faster reductions against: each pixel of
    the result is the integral of the picture over the rectangle the pixel covers, divided
    by the rectangle's area, in doubles. And the measure of how close an image comes to it.

    Pixels are compared as premultiplied ARGB (as JUCE stores them), whatever the image's
    format: an RGB pixel is opaque.
*/
namespace AreaAverage
{
    /** Premultiplied alpha, red, green and blue of each pixel, row after row, from 0 to 255. */
    struct Pixels
    {
        int width = 0;
        int height = 0;
        std::vector<std::array<double, 4>> values;

        const std::array<double, 4>& at (int x, int y) const { return values[static_cast<size_t> (y * width + x)]; }
    };

    /** The pixels of an area of an image (all of it by default). */
    inline Pixels pixelsOf (const juce::Image& image, juce::Rectangle<int> area = {})
    {
        if (area.isEmpty())
            area = image.getBounds();

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        Pixels pixels { area.getWidth(), area.getHeight(), {} };

        for (auto y = area.getY(); y < area.getBottom(); ++y)
        {
            for (auto x = area.getX(); x < area.getRight(); ++x)
            {
                const auto* pointer = data.getPixelPointer (x, y);

                if (image.getFormat() == juce::Image::ARGB)
                {
                    const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (pointer);
                    pixels.values.push_back ({ (double) pixel->getAlpha(), (double) pixel->getRed(), (double) pixel->getGreen(), (double) pixel->getBlue() });
                }
                else if (image.getFormat() == juce::Image::RGB)
                {
                    const auto* pixel = reinterpret_cast<const juce::PixelRGB*> (pointer);
                    pixels.values.push_back ({ 255.0, (double) pixel->getRed(), (double) pixel->getGreen(), (double) pixel->getBlue() });
                }
                else
                {
                    const auto alpha = (double) reinterpret_cast<const juce::PixelAlpha*> (pointer)->getAlpha();
                    pixels.values.push_back ({ alpha, alpha, alpha, alpha });
                }
            }
        }

        return pixels;
    }

    /** A part of the pixels. */
    inline Pixels cropped (const Pixels& pixels, juce::Rectangle<int> area)
    {
        Pixels part { area.getWidth(), area.getHeight(), {} };

        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                part.values.push_back (pixels.at (x, y));

        return part;
    }

    /** The picture reduced to width x height by exact area averages. */
    inline Pixels of (const juce::Image& picture, int width, int height)
    {
        const auto source = pixelsOf (picture);
        const auto cellWidth = static_cast<double> (picture.getWidth()) / width;
        const auto cellHeight = static_cast<double> (picture.getHeight()) / height;
        Pixels result { width, height, {} };

        for (auto y = 0; y < height; ++y)
        {
            for (auto x = 0; x < width; ++x)
            {
                const juce::Rectangle<double> cell (x * cellWidth, y * cellHeight, cellWidth, cellHeight);
                std::array<double, 4> integral {};

                for (auto sourceY = (int) std::floor (cell.getY()); sourceY < std::min (source.height, (int) std::ceil (cell.getBottom())); ++sourceY)
                {
                    for (auto sourceX = (int) std::floor (cell.getX()); sourceX < std::min (source.width, (int) std::ceil (cell.getRight())); ++sourceX)
                    {
                        const auto covered = cell.getIntersection ({ (double) sourceX, (double) sourceY, 1.0, 1.0 });
                        const auto area = covered.getWidth() * covered.getHeight();

                        for (size_t channel = 0; channel < integral.size(); ++channel)
                            integral[channel] += area * source.at (sourceX, sourceY)[channel];
                    }
                }

                for (auto& channel : integral)
                    channel /= cellWidth * cellHeight;

                result.values.push_back (integral);
            }
        }

        return result;
    }

    /** Peak signal-to-noise ratio in dB over every channel (the peak being 255); infinity for
        equal pixels. */
    inline double psnr (const Pixels& actual, const Pixels& expected)
    {
        if (actual.width != expected.width || actual.height != expected.height)
            return 0.0;

        double squares = 0.0;

        for (size_t pixel = 0; pixel < actual.values.size(); ++pixel)
            for (size_t channel = 0; channel < 4; ++channel)
                squares += std::pow (actual.values[pixel][channel] - expected.values[pixel][channel], 2.0);

        const auto meanSquare = squares / (4.0 * static_cast<double> (actual.values.size()));

        if (meanSquare == 0.0)
            return std::numeric_limits<double>::infinity();

        return 10.0 * std::log10 (255.0 * 255.0 / meanSquare);
    }

    /** The largest difference of any channel of any pixel. */
    inline double largestDifference (const Pixels& actual, const Pixels& expected)
    {
        double largest = 0.0;

        for (size_t pixel = 0; pixel < std::min (actual.values.size(), expected.values.size()); ++pixel)
            for (size_t channel = 0; channel < 4; ++channel)
                largest = std::max (largest, std::abs (actual.values[pixel][channel] - expected.values[pixel][channel]));

        return largest;
    }

    /** Pictures of one-pixel lines, drawn pixel by pixel. */
    enum class Lines
    {
        alternating, // black and white columns, one pixel each
        grid,        // a black line every third row and column, on white
    };

    inline juce::Image linesPicture (Lines lines, int width, int height)
    {
        juce::Image picture (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);

        for (auto y = 0; y < height; ++y)
        {
            for (auto x = 0; x < width; ++x)
            {
                const auto black = lines == Lines::alternating ? x % 2 == 0 : (x % 3 == 0 || y % 3 == 0);
                data.setPixelColour (x, y, black ? juce::Colours::black : juce::Colours::white);
            }
        }

        return picture;
    }
}
