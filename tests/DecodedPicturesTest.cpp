#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/GalleryInspection.h"
#include "helpers/HeldPictures.h"
#include "helpers/PictureServiceTest.h"
#include "sync/DecodedPictureCache.h"
#include "sync/PictureDecodeJob.h"
#include "sync/SharedWorkers.h"
#include "ui/GalleryPictureComponent.h"

// The decoded plug-in-size pictures: an instance keeps its files as they came, and one
// cache for the process holds the decoded pictures by content, within its bound, each
// decoded again when it is shown after the cache let it go.

namespace
{
    juce::Image imageOfWidth (int width) { return juce::Image (juce::Image::ARGB, width, 1, true); }
}

TEST (DecodedPictureCache, KeepsWithinItsBoundTheLeastRecentlyUsedGoingFirst)
{
    const auto tenPixels = DecodedPictureCache::bytesOf (imageOfWidth (10));

    struct Step
    {
        const char* key;
        int width; ///< 0: found, not kept
    };

    struct Case
    {
        const char* name;
        size_t bound;
        std::vector<Step> steps;
        std::vector<const char*> keptAfterwards;
    };

    const Case cases[] = {
        { "what fits stays", 3 * tenPixels, { { "a", 10 }, { "b", 10 } }, { "a", "b" } },
        { "the least recently used goes first", 2 * tenPixels, { { "a", 10 }, { "b", 10 }, { "a", 0 }, { "c", 10 } }, { "a", "c" } },
        { "a key kept again replaces its picture", 2 * tenPixels, { { "a", 10 }, { "a", 10 }, { "b", 10 } }, { "a", "b" } },
        { "the newest stays however large", tenPixels, { { "a", 10 }, { "big", 20 } }, { "big" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DecodedPictureCache cache (c.bound);

        for (const auto& step : c.steps)
        {
            if (step.width > 0)
                cache.keep (step.key, imageOfWidth (step.width));
            else
                EXPECT_TRUE (cache.find (step.key).isValid()) << step.key;

            EXPECT_TRUE (cache.bytesKept() <= c.bound || cache.numKept() == 1) << step.key;
        }

        EXPECT_EQ (cache.numKept(), c.keptAfterwards.size());

        for (const auto* key : c.keptAfterwards)
            EXPECT_TRUE (cache.contains (key)) << key;
    }

    // A picture handed out stays whole after the cache let it go.
    DecodedPictureCache cache (tenPixels);
    cache.keep ("a", imageOfWidth (10));
    const auto handedOut = cache.find ("a");
    cache.keep ("b", imageOfWidth (10));
    EXPECT_FALSE (cache.contains ("a"));
    EXPECT_EQ (handedOut.getWidth(), 10);
}

TEST (DecodedPictureCache, TheSameFileHasTheSameKeyAndAnotherFileAnother)
{
    const auto one = juce::Base64::toBase64 ("one file");
    EXPECT_EQ (PictureFile::contentKeyOf (one), PictureFile::contentKeyOf (juce::String (one.toRawUTF8())));
    EXPECT_NE (PictureFile::contentKeyOf (one), PictureFile::contentKeyOf (juce::Base64::toBase64 ("one filf")));
    EXPECT_NE (PictureFile::contentKeyOf (one), PictureFile::contentKeyOf (one + "AAAA"));
}

namespace
{
    /** Three pictures a, b, c whose full-size files are missing: the gallery shows their plug-in size. */
    class DecodedPicturesTest : public PictureServiceTest
    {
    protected:
        void SetUp() override
        {
            setTrack (itemsOf ({ pictureItem ("a", 1, addPicture ("a", 0x112233), nullptr, missingPictureAddress ("a")),
                                 pictureItem ("b", 2, addPicture ("b", 0x445566), nullptr, missingPictureAddress ("b")),
                                 pictureItem ("c", 3, addPicture ("c", 0x778899), nullptr, missingPictureAddress ("c")) }));
            bind();
            refreshPicturesAndWait (processor);
            ASSERT_EQ (HeldPictures::idsOf (processor), juce::StringArray ({ "a", "b", "c" }));
        }

        DecodedPictureCache& cache() { return *workers->decodedPictures; }

        /** An instance bound to the same track as the processor, its pictures fetched. */
        std::unique_ptr<VolsnapPluginAudioProcessor> sameTrackInstance()
        {
            auto other = std::make_unique<VolsnapPluginAudioProcessor>();

            {
                const juce::ScopedLock lock (other->dataLock);
                other->setProjectsData (processor.projectsData());
            }

            other->valueTreeState.state.copyPropertiesFrom (processor.valueTreeState.state, nullptr);
            refreshPicturesAndWait (*other);
            return other;
        }

        /** Other pictures push the track's out of the process's cache. */
        void evictTheTrack()
        {
            const juce::Image filler (juce::Image::ARGB, 1024, 1024, true);
            const auto fillers = DecodedPictureCache::defaultMaximumBytes / DecodedPictureCache::bytesOf (filler) + 1;

            for (size_t i = 0; i < fillers; ++i)
                cache().keep ("filler " + juce::String (static_cast<juce::int64> (i)), filler.createCopy());

            for (const auto& [id, key] : processor.pictureKeys)
                ASSERT_FALSE (cache().contains (key)) << id;
        }

        void waitForPictureJobs()
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.picturePool.getNumJobs() == 0; }));
            drainMessages();
        }

        juce::SharedResourcePointer<SharedWorkers> workers;
    };
}

TEST_F (DecodedPicturesTest, TwoInstancesOnTheSameFilesShareTheirDecodedPictures)
{
    const auto kept = cache().numKept();

    for (const auto& [id, key] : processor.pictureKeys)
        EXPECT_TRUE (cache().contains (key)) << id;

    // One more instance from the service, and one more from the session the first saved.
    auto fetched = sameTrackInstance();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VolsnapPluginAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    refreshPicturesAndWait (reopened);

    for (auto* instance : { fetched.get(), &reopened })
    {
        EXPECT_EQ (instance->pictureKeys, processor.pictureKeys) << "the same files, by content";

        for (const auto& [id, key] : processor.pictureKeys)
        {
            const auto mine = processor.pictures.imageOf (id);
            const auto theirs = instance->pictures.imageOf (id);
            ASSERT_TRUE (mine.has_value() && theirs.has_value()) << id;
            EXPECT_EQ (mine->getPixelData(), theirs->getPixelData()) << id << ": one decoded picture for both";
        }
    }

    EXPECT_EQ (cache().numKept(), kept) << "three instances, three pictures in the cache";
}

TEST_F (DecodedPicturesTest, APictureTheCacheLetGoIsDecodedAgainWhenShownWithItsNeighbours)
{
    evictTheTrack();
    setImageIndex (1);

    EXPECT_FALSE (processor.pictures.imageOrRequest ("b").has_value()) << "never decoded on the message thread";
    waitForPictureJobs();

    const auto shown = processor.pictures.imageOrRequest ("b");
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (4, 3));
    EXPECT_EQ (shown->getPixelAt (0, 0), HeldPictures::decodedPictureOf (processor, "b").getPixelAt (0, 0));

    // The pictures one step away came with it; nothing else did.
    for (const auto* id : { "a", "b", "c" })
        EXPECT_TRUE (cache().contains (processor.pictureKeys.at (id))) << id;

    EXPECT_EQ (processor.pictures.numPicturesWithImage(), 3);
}

TEST_F (DecodedPicturesTest, TheGalleryDrawsAPlaceholderUntilThePictureIsDecoded)
{
    evictTheTrack();
    setImageIndex (2);

    GalleryPictureComponent gallery (processor.pictures, processor.reductions, processor.binding);
    gallery.setBounds (0, 0, 400, 300);

    // Its first refresh asks for the decode, and paints without waiting for it.
    drainMessages();
    ComponentTesting::render (gallery);
    auto* picture = GalleryInspection::zoomedImage (gallery);
    ASSERT_NE (picture, nullptr);

    if (! cache().contains (processor.pictureKeys.at ("c")))
    {
        EXPECT_FALSE (picture->getImage().isValid()) << "the placeholder, not another picture";
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] {
        ComponentTesting::render (gallery);
        return picture->imageKey == "c";
    }));
    EXPECT_EQ (picture->getImage().getPixelAt (0, 0), HeldPictures::decodedPictureOf (processor, "c").getPixelAt (0, 0));
}

TEST_F (DecodedPicturesTest, DamagedFilesStillGiveFailedPictures)
{
    const auto damaged = service().addPictureFile ("damaged.png", ReferenceService::makePng (4, 3).substr (0, 40), "image/png");
    const auto notAPicture = service().addPictureFile ("text.png", "plain text", "image/png");
    setTrack (itemsOf ({ pictureItem ("good", 1, addPicture ("good")),
                         pictureItem ("damaged", 2, damaged),
                         pictureItem ("text", 3, notAPicture) }));
    refreshPicturesAndWait (processor);

    EXPECT_EQ (HeldPictures::idsOf (processor), juce::StringArray ({ "good" }));
    EXPECT_TRUE (processor.downloadFailed (damaged));
    EXPECT_TRUE (processor.downloadFailed (notAPicture));

    // Nothing to decode for them: their files were never kept.
    for (const auto* id : { "damaged", "text" })
    {
        EXPECT_FALSE (processor.pictures.imageOrRequest (id).has_value()) << id;
        EXPECT_EQ (processor.picturePool.getNumJobs(), 0) << id;
    }

    // The session keeps only the good file; reopened, it shows it alone.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VolsnapPluginAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    refreshPicturesAndWait (reopened);
    EXPECT_EQ (HeldPictures::idsOf (reopened), juce::StringArray ({ "good" }));
}
