/*
 * Exercises reduced pictures on two levels: the cache alone, with one-pixel-high images whose
 * sizes are easy to add up, and then a whole processor that answers from its cache or starts a
 * job. The first request for a picture and size comes back empty; once the background work is
 * finished, the same request returns the image. Tests that look at jobs before their results land
 * hold the processor's dataLock meanwhile.
 */
#include <gtest/gtest.h>

#include "helpers/AreaAverage.h"
#include "helpers/BackgroundWork.h"
#include "helpers/ProcessorFixture.h"
#include "sync/PictureReductionJob.h"
#include "sync/ReducedImageCache.h"

#include <optional>
#include <vector>

using AreaAverage::Lines;

// The gallery's picture reduced to the size it is drawn at: made once per picture and size
// on the picture pool, kept within a bound, and made again for a picture's new image.

namespace
{
    juce::Image imageOfWidth (int width) { return juce::Image (juce::Image::ARGB, width, 1, true); }
}

TEST (ReducedImageCache, KeepsTheNewestWithinItsBoundAndDropsTheLeastRecentlyUsed)
{
    // An image ten pixels wide is the unit of the bound, so the widths below read as units: a10
    // and a20 fill the three units exactly, and b10 makes four, which pushes a10 out.
    const auto tenPixels = ReducedImageCache::bytesOf (imageOfWidth (10));
    ReducedImageCache cache (3 * tenPixels);
    const auto source = imageOfWidth (100);

    struct Step
    {
        const char* name;
        const char* lookUp; // looked up before the reduction is kept, or null
        ReducedImageCache::Key keep;
        int width;
        std::vector<ReducedImageCache::Key> kept, gone;
    };

    const ReducedImageCache::Key a10 { "a", 10, 1 }, a20 { "a", 20, 1 }, b10 { "b", 10, 1 }, c10 { "c", 10, 1 }, d40 { "d", 40, 1 };

    // Checking the kept keys with find also counts as a use, so the order in a kept list sets
    // which entry is oldest for the next step. After the third step a20 was checked before b10 and
    // would be next to go; the look-up in the fourth step makes it the newer one, so c10 displaces
    // b10.
    const std::vector<Step> steps {
        { "two sizes of one picture each have their own", nullptr, a10, 10, { a10 }, {} },
        { "the other size", nullptr, a20, 20, { a10, a20 }, {} },
        { "beyond the bound the least recently used goes", nullptr, b10, 10, { a20, b10 }, { a10 } },
        { "a use keeps a reduction", "a", c10, 10, { a20, c10 }, { b10 } },
        { "the newest stays even alone beyond the bound", nullptr, d40, 40, { d40 }, { a20, c10 } },
    };

    for (const auto& step : steps)
    {
        if (step.lookUp != nullptr)
        {
            EXPECT_TRUE (cache.find (a20, source).isValid()) << step.name;
        }

        cache.keep (step.keep, source, imageOfWidth (step.width));

        for (const auto& key : step.kept)
            EXPECT_TRUE (cache.find (key, source).isValid()) << step.name << ": " << key.picture << " " << key.width;

        for (const auto& key : step.gone)
            EXPECT_FALSE (cache.find (key, source).isValid()) << step.name << ": " << key.picture << " " << key.width;

        EXPECT_EQ (cache.size(), step.kept.size()) << step.name;
        // d40 takes four units against a bound of three, so the bound may be exceeded only while a
        // single entry is left.
        EXPECT_TRUE (cache.bytesKept() <= 3 * tenPixels || cache.size() == 1) << step.name;
    }
}

TEST (ReducedImageCache, AReductionServesOnlyTheImageItWasMadeFrom)
{
    ReducedImageCache cache;
    const auto pluginSize = imageOfWidth (100);
    const auto fullSize = imageOfWidth (400);
    const ReducedImageCache::Key key { "p", 50, 1 };

    cache.keep (key, pluginSize, imageOfWidth (50));

    EXPECT_FALSE (cache.find (key, fullSize).isValid()) << "the picture's image was replaced";
    // Asking with the original image again shows that the entry is gone and not just withheld: the
    // failed look-up above removed it, though the key was the same both times.
    EXPECT_FALSE (cache.find (key, pluginSize).isValid()) << "and the old reduction dropped";
    EXPECT_EQ (cache.size(), 0u);
    EXPECT_EQ (cache.bytesKept(), 0u);
}

class ReducedPictures : public ProcessorTest
{
protected:
    VolsnapPluginAudioProcessor& processor = makeProcessor();
    // Reducing 330 by 231 to 100 by 70 is a factor of 3.3 both ways, so target pixels cover
    // fractions of source pixels, which averaging whole blocks would get wrong.
    const juce::Image picture = AreaAverage::linesPicture (Lines::grid, 330, 231);

    std::optional<juce::Image> ask (const juce::Image& image, int width, int height, const juce::String& key = "p")
    {
        return processor.reductions.reducedOrRequest (key, image, width, height);
    }

    /** Asks, lets the reduction be made, and asks again. */
    juce::Image made (const juce::Image& image, int width, int height)
    {
        if (auto ready = ask (image, width, height))
            return *ready;

        finishBackgroundWork (processor);
        // An empty second answer becomes a null image, so a reduction that never came shows up as
        // wrong bounds in the caller's check.
        return ask (image, width, height).value_or (juce::Image());
    }

    int queuedReductions()
    {
        auto count = 0;

        for (const auto& name : processor.picturePool.getNamesOfAllJobs (false))
            if (name.startsWith ("reduce "))
                ++count;

        return count;
    }
};

TEST_F (ReducedPictures, ThePictureAndSizeAreReducedOnceAndKept)
{
    {
        // Held, the lock keeps the reduction from being delivered while the view asks again.
        const juce::ScopedLock lock (processor.dataLock);
        EXPECT_FALSE (ask (picture, 100, 70).has_value());
        EXPECT_FALSE (ask (picture, 100, 70).has_value());
        EXPECT_EQ (queuedReductions(), 1) << "asked twice, made once";
    }

    const auto triggerBefore = triggerOf (processor);
    finishBackgroundWork (processor);
    EXPECT_NE (triggerOf (processor), triggerBefore) << "its arrival is announced";

    const auto reduced = ask (picture, 100, 70);
    ASSERT_TRUE (reduced.has_value());
    EXPECT_EQ (reduced->getBounds(), juce::Rectangle<int> (100, 70));
    EXPECT_GE (AreaAverage::psnr (AreaAverage::pixelsOf (*reduced), AreaAverage::of (picture, 100, 70)), 35.0);

    const auto again = ask (picture, 100, 70);
    ASSERT_TRUE (again.has_value());
    // Copies of a juce::Image share their pixel data, so equal pointers mean the same stored
    // reduction.
    EXPECT_EQ (again->getPixelData(), reduced->getPixelData()) << "the kept reduction, not a new one";
    EXPECT_EQ (queuedReductions(), 0);
}

TEST_F (ReducedPictures, AnotherSizeGetsItsOwnReductionBesideTheFirst)
{
    const auto large = made (picture, 100, 70);
    const auto small = made (picture, 50, 35);

    ASSERT_EQ (large.getBounds(), juce::Rectangle<int> (100, 70));
    ASSERT_EQ (small.getBounds(), juce::Rectangle<int> (50, 35));
    EXPECT_EQ (processor.reductions.numKept(), 2u);
    EXPECT_EQ (ask (picture, 100, 70)->getPixelData(), large.getPixelData());
    EXPECT_EQ (processor.reductions.bytesKept(), ReducedImageCache::bytesOf (large) + ReducedImageCache::bytesOf (small));
}

TEST_F (ReducedPictures, APictureWhoseImageWasReplacedIsReducedAgain)
{
    const auto first = made (picture, 100, 70);
    const auto sharper = AreaAverage::linesPicture (Lines::alternating, 660, 462);

    EXPECT_FALSE (ask (sharper, 100, 70).has_value()) << "not the first image's reduction";

    finishBackgroundWork (processor);
    const auto second = ask (sharper, 100, 70);
    ASSERT_TRUE (second.has_value());
    // first still holds its pixel data, so a new image cannot have been given the same address.
    EXPECT_NE (second->getPixelData(), first.getPixelData());
    EXPECT_GE (AreaAverage::psnr (AreaAverage::pixelsOf (*second), AreaAverage::of (sharper, 100, 70)), 35.0);
}

TEST_F (ReducedPictures, AskingForAnotherSizeStopsTheReductionsNobodyWants)
{
    // Without the lock the last reduction could be delivered and its job leave the pool before
    // isPending is asked.
    const juce::ScopedLock lock (processor.dataLock);
    ask (picture, 300, 210);
    ask (picture, 200, 140);
    ask (picture, 100, 70);

    // Queued ones are gone, a running one was told to stop: it delivers nothing.
    EXPECT_FALSE (processor.picturePool.isPending (PictureReductionJob::jobNameFor ({ "p", 300, 210 })));
    EXPECT_FALSE (processor.picturePool.isPending (PictureReductionJob::jobNameFor ({ "p", 200, 140 })));
    EXPECT_TRUE (processor.picturePool.isPending (PictureReductionJob::jobNameFor ({ "p", 100, 70 })));
}

TEST_F (ReducedPictures, AReductionUnderWayWhenTheInstanceGoesNeverReachesIt)
{
    // Two processors exist here: this one is destroyed in the middle of a job, while the fixture's
    // own stays and gives access to the shared pool afterwards. The reference is dead once
    // pop_back has run.
    auto& doomed = makeProcessor();
    const auto large = AreaAverage::linesPicture (Lines::grid, 3000, 2000);
    doomed.reductions.reducedOrRequest ("large", large, 1000, 667);
    // Passing true counts only running jobs, so the destruction below hits a job that has started;
    // the 3000 by 2000 source makes it a long one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return doomed.picturePool.getNamesOfAllJobs (true).size() == 1; }));

    // The job is reading the picture; the instance goes, and with it its models.
    processors.pop_back();

    const auto pool = processor.sharedWork->picturePool.existing();
    ASSERT_NE (pool, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return pool->getNumJobs() == 0; })) << "the job stopped and was deleted";
    EXPECT_EQ (processor.reductions.numKept(), 0u);
}
