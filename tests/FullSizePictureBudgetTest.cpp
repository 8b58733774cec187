#include <gtest/gtest.h>

#include "helpers/GalleryInspection.h"
#include "helpers/MessageLoop.h"
#include "helpers/PictureServiceTest.h"
#include "sync/FullSizePictureCache.h"
#include "ui/GalleryPictureComponent.h"

namespace
{
    /** A gallery of six pictures whose full sizes an instance keeps in a full-size cache of
        its own, a few pictures large. */
    class FullSizePictureBudget : public PictureServiceTest
    {
    protected:
        static constexpr int numPictures = 6;
        static constexpr int fullWidth = 64, fullHeight = 48;
        static constexpr size_t pictureBytes = fullWidth * fullHeight * 4;

        static juce::String idOf (int index) { return "p" + juce::String (index); }

        void makeViewer (size_t budget)
        {
            std::vector<nlohmann::json> items;

            for (int i = 0; i < numPictures; ++i)
            {
                const auto id = idOf (i).toStdString();
                fullAddresses.push_back (service().addPictureFile ("full/" + id + ".png",
                                                                   ReferenceService::makePng (fullWidth, fullHeight, 0x102030u + static_cast<unsigned int> (i)),
                                                                   "image/png"));
                items.push_back (pictureItem (id, i + 1, addPicture (id), nullptr, fullAddresses.back()));
            }

            setTrack (itemsOf (items));
            cache = std::make_shared<FullSizePictureCache> (budget);
            viewer = std::make_unique<VolsnapPluginAudioProcessor> (FolderEventSource::Kind::native, cache);

            {
                const juce::ScopedLock lock (viewer->dataLock);
                viewer->setProjectsData (processor.projectsData());
            }

            auto& state = viewer->valueTreeState.state;
            state.setProperty (SessionProperties::selectedProjectId, projectId, nullptr);
            state.setProperty (SessionProperties::selectedVersionId, versionId, nullptr);
            state.setProperty (SessionProperties::selectedTrackId, trackId, nullptr);
            refreshPicturesAndWait (*viewer);

            gallery = std::make_unique<GalleryPictureComponent> (viewer->pictures, viewer->reductions, viewer->binding);
            gallery->setBounds (0, 0, 400, 300);
        }

        void TearDown() override
        {
            gallery.reset();
            viewer.reset();
        }

        /** Steps the gallery to a picture, as the user does, until its full size is on screen. */
        void show (int index)
        {
            viewer->valueTreeState.state.setProperty (SessionProperties::imageIndex, index, nullptr);
            const auto key = GalleryPictureComponent::fullSizeKeyPrefix + idOf (index);

            ASSERT_TRUE (pumpMessagesUntil ([&] {
                GalleryInspection::settle (*gallery);
                const auto* picture = GalleryInspection::zoomedImage (*gallery);
                return picture != nullptr && picture->imageKey == key && viewer->picturePool.getNumJobs() == 0;
            })) << "picture "
                << index;
        }

        size_t fullSizeDownloadsOf (int index) { return downloadsOf (fullAddresses[static_cast<size_t> (index)]); }

        bool cacheKeeps (int index) { return cache->find (fullAddresses[static_cast<size_t> (index)]).isValid(); }

        std::vector<std::string> fullAddresses;
        std::shared_ptr<FullSizePictureCache> cache;
        std::unique_ptr<VolsnapPluginAudioProcessor> viewer;
        std::unique_ptr<GalleryPictureComponent> gallery;
    };
}

TEST_F (FullSizePictureBudget, LookingAtMorePicturesThanItHoldsStaysWithinItAndFetchesADroppedOneAgain)
{
    // Three pictures fit, a fourth does not.
    makeViewer (3 * pictureBytes + pictureBytes / 2);

    for (int i = 0; i < numPictures; ++i)
    {
        show (i);
        EXPECT_LE (cache->bytesKept(), cache->maximumBytes()) << "after picture " << i;
        EXPECT_EQ (fullSizeDownloadsOf (i), 1u) << i;
    }

    // The least recently looked at went first, and the instance keeps no copy of its own.
    EXPECT_EQ (cache->bytesKept(), 3 * pictureBytes);

    for (int i = 0; i < numPictures; ++i)
        EXPECT_EQ (cacheKeeps (i), i >= numPictures - 3) << i;

    EXPECT_FALSE (viewer->fullSizeImageOf (idOf (0)).has_value());

    // Shown again, a dropped picture is fetched again; a kept one is not.
    show (0);
    EXPECT_EQ (fullSizeDownloadsOf (0), 2u);
    show (numPictures - 1);
    EXPECT_EQ (fullSizeDownloadsOf (numPictures - 1), 1u);
    EXPECT_LE (cache->bytesKept(), cache->maximumBytes());
}

TEST_F (FullSizePictureBudget, APictureLargerThanTheWholeBudgetStillShowsAndIsFetchedOnce)
{
    makeViewer (pictureBytes / 2);

    show (1);

    // The gallery holds what it shows: nothing asks for it again.
    for (int paint = 0; paint < 5; ++paint)
        GalleryInspection::settle (*gallery);

    EXPECT_EQ (fullSizeDownloadsOf (1), 1u);
    EXPECT_EQ (cache->bytesKept(), 0u);
    EXPECT_EQ (GalleryInspection::zoomedImage (*gallery)->getImage().getWidth(), fullWidth);
}

TEST_F (FullSizePictureBudget, AnInstanceLetsGoOfAFullSizeOnceTheGalleryMovesOnOrCloses)
{
    // The cache keeps none of them: a full size found is one the instance holds itself.
    makeViewer (pictureBytes / 2);

    // The next picture's full size takes its time, so nothing replaces the one held meanwhile.
    ReferenceService::Fault slow;
    slow.delayMs = 2000;
    service().setFault ("GET", fullAddresses[2].substr (service().baseUrl().size()), slow);

    show (1);
    ASSERT_TRUE (viewer->fullSizeImageOf (idOf (1)).has_value());

    viewer->valueTreeState.state.setProperty (SessionProperties::imageIndex, 2, nullptr);
    GalleryInspection::settle (*gallery);
    EXPECT_FALSE (viewer->fullSizeImageOf (idOf (1)).has_value());

    // With the editor closed, the instance holds no full size at all.
    show (2);
    ASSERT_TRUE (viewer->fullSizeImageOf (idOf (2)).has_value());
    gallery.reset();
    EXPECT_FALSE (viewer->fullSizeImageOf (idOf (2)).has_value());
}
