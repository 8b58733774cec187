#include <gtest/gtest.h>

#include "sync/PictureCache.h"

#include <map>

// The process's picture files by address: each fetched once while kept, within a bound in bytes.

namespace
{
    PictureFile pictureOfWidth (int width)
    {
        return { juce::Image (juce::Image::ARGB, width, 1, true), "AAAA" };
    }

    /** Fetches through the cache and counts the fetches of each address. */
    struct CountingFetcher
    {
        std::optional<PictureFile> get (PictureCache& cache, const juce::String& address, int width)
        {
            return cache.get (
                address,
                [&]() -> std::optional<PictureFile> {
                    ++fetches[address];
                    return width > 0 ? std::optional<PictureFile> (pictureOfWidth (width)) : std::nullopt;
                },
                [] { return false; });
        }

        std::map<juce::String, int> fetches;
    };
} // namespace

TEST (PictureCache, KeepsWhatFitsAndDropsTheLeastRecentlyUsed)
{
    const auto tenPixels = PictureCache::bytesOf (pictureOfWidth (10));

    struct Step
    {
        const char* address;
        int width; ///< 0: the fetch gives no picture
        int fetchesAfterwards;
    };

    struct Case
    {
        const char* name;
        size_t bound;
        std::vector<Step> steps;
    };

    const Case cases[] = {
        { "a kept file is fetched once", 3 * tenPixels, { { "a", 10, 1 }, { "a", 10, 1 } } },
        { "a failed fetch is not kept", 3 * tenPixels, { { "a", 0, 1 }, { "a", 10, 2 }, { "a", 10, 2 } } },
        { "the least recently used goes first",
          2 * tenPixels,
          { { "a", 10, 1 }, { "b", 10, 1 }, { "a", 10, 1 }, { "c", 10, 1 }, { "a", 10, 1 }, { "b", 10, 2 } } },
        { "a file larger than the bound is never kept", tenPixels, { { "big", 20, 1 }, { "big", 20, 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PictureCache cache (c.bound);
        CountingFetcher fetcher;

        for (const auto& step : c.steps)
        {
            const auto picture = fetcher.get (cache, step.address, step.width);
            EXPECT_EQ (picture.has_value(), step.width > 0) << step.address;
            EXPECT_EQ (fetcher.fetches[step.address], step.fetchesAfterwards) << step.address;
            EXPECT_LE (cache.bytesKept(), c.bound);
        }
    }
}
