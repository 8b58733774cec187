#include "sync/AreaAveragedReduction.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    /** A pixel of the picture under a pixel of the result, and the share of the result's
        pixel it covers. */
    struct Share
    {
        int index;
        double weight;
    };

    /** Along one direction: for each pixel of the result, the pixels of the picture under it
        with their shares (which add up to one). */
    std::vector<std::vector<Share>> sharesAlong (int pictureLength, int resultLength)
    {
        const auto ratio = static_cast<double> (pictureLength) / resultLength;
        std::vector<std::vector<Share>> shares (static_cast<size_t> (resultLength));

        for (auto target = 0; target < resultLength; ++target)
        {
            const auto start = target * ratio;
            // The last pixel ends at the picture's edge exactly, whatever the rounding.
            const auto end = target + 1 == resultLength ? static_cast<double> (pictureLength) : (target + 1) * ratio;

            for (auto source = static_cast<int> (std::floor (start)); source < pictureLength && source < end; ++source)
            {
                const auto covered = std::min (end, source + 1.0) - std::max (start, static_cast<double> (source));

                if (covered > 0.0)
                    shares[static_cast<size_t> (target)].push_back ({ source, covered / ratio });
            }
        }

        return shares;
    }
}

juce::Image AreaAveragedReduction::reduce (const juce::Image& picture, int width, int height, const ShouldStop& shouldStop)
{
    if (! picture.isValid() || width <= 0 || height <= 0)
        return {};

    // A software image, whatever the picture is: it is made and filled away from the message thread.
    juce::Image result (picture.getFormat(), width, height, false, juce::SoftwareImageType());

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (result, juce::Image::BitmapData::writeOnly);

    // Every pixel format JUCE has keeps one byte per channel.
    const auto channels = source.pixelStride;
    jassert (target.pixelStride == channels);

    const auto columns = sharesAlong (picture.getWidth(), width);
    const auto rows = sharesAlong (picture.getHeight(), height);

    // Sums of doubles: a result pixel may gather millions of tiny shares, which a float loses.
    std::vector<double> sums (static_cast<size_t> (width * channels));

    for (auto y = 0; y < height; ++y)
    {
        std::fill (sums.begin(), sums.end(), 0.0);

        for (const auto& row : rows[static_cast<size_t> (y)])
        {
            if (shouldStop && shouldStop())
                return {};

            const auto* line = source.getLinePointer (row.index);
            auto* sum = sums.data();

            for (const auto& column : columns)
            {
                for (const auto& share : column)
                {
                    const auto* pixel = line + share.index * source.pixelStride;
                    const auto weight = row.weight * share.weight;

                    for (auto channel = 0; channel < channels; ++channel)
                        sum[channel] += weight * pixel[channel];
                }

                sum += channels;
            }
        }

        auto* out = target.getLinePointer (y);

        for (auto x = 0; x < width; ++x)
            for (auto channel = 0; channel < channels; ++channel)
                out[x * target.pixelStride + channel] = static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (sums[static_cast<size_t> (x * channels + channel)])));
    }

    return result;
}
