/*
 * Runs full-size picture downloads from the processor's request to the finished image, against a
 * local reference service that can delay its answers and records requests. The fixture puts
 * pictures into a track and selects it; the tests then request pictures by id and pump the message
 * loop until the image is held or the job pool is empty. Counting the requests per address shows
 * when a picture was taken from the cache, shared between requests or not fetched at all. The last
 * tests change the track or destroy the processor while a download is running.
 */
#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "helpers/PictureServiceTest.h"
#include "sync/PictureDownloaderJob.h"

class PictureDownloads : public PictureServiceTest
{
protected:
    /** A bound track with one picture per id, whose full-size files the service serves. */
    std::map<std::string, std::string> bindPictures (const std::vector<std::string>& ids)
    {
        std::map<std::string, std::string> fullAddresses;
        std::vector<nlohmann::json> items;
        int position = 0;

        for (const auto& id : ids)
        {
            fullAddresses[id] =
                service().addPictureFile ("full/" + id + ".png", ReferenceService::makePng (16, 9), "image/png");
            // The other address leads to a missing picture, so an image of the served size can
            // only come from the full-size address.
            items.push_back (pictureItem (id, position++, missingPictureAddress (id), nullptr, fullAddresses[id]));
        }

        setTrack (itemsOf (items));
        bind();
        return fullAddresses;
    }

    // The fault applies to GET requests for this path and stays until the faults are cleared.
    void delayAnswers (const std::string& address, int delayMs)
    {
        ReferenceService::Fault fault;
        fault.delayMs = delayMs;
        service().setFault ("GET", pathOf (address), fault);
    }

    bool holdsFullSize (const juce::String& id) { return processor.fullSizeImageOf (id).has_value(); }

    // The pool counts waiting jobs as well as running ones, so zero means that all requested work
    // has ended.
    bool poolIsIdle() { return processor.picturePool.getNumJobs() == 0; }

    // Long enough for a test to look at the pool while the jobs are still in it.
    static constexpr int slowAnswerMs = 1000;
};

TEST_F (PictureDownloads, StoresTheFullSizeImageAndAnnouncesIt)
{
    const auto addresses = bindPictures ({ "p" });
    // Read before the request, so that a change can only be noticed afterwards.
    const auto triggerBefore = property (SessionProperties::trigger);

    processor.requestFullSizePicture ("p");

    ASSERT_TRUE (pumpMessagesUntil ([this] { return holdsFullSize ("p"); }));
    EXPECT_EQ (processor.fullSizeImageOf ("p")->getWidth(), 16);
    // Waited for separately, because the image may be held a moment before the announcement has
    // been delivered.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return property (SessionProperties::trigger) != triggerBefore; }));

    const auto requests = service().requestsTo ("GET", pathOf (addresses.at ("p")));
    ASSERT_EQ (requests.size(), 1u);
    // Picture files are fetched without the service's credentials.
    EXPECT_FALSE (requests[0].hasHeader ("Authorization"));
}

TEST_F (PictureDownloads, RepeatedRequestsMakeOneJobPerPicture)
{
    const auto addresses = bindPictures ({ "p" });
    // Keeps the first job in the pool while the other nine requests arrive; a quick answer could
    // let it finish in between.
    delayAnswers (addresses.at ("p"), slowAnswerMs);

    for (int i = 0; i < 10; ++i)
        processor.requestFullSizePicture ("p");

    EXPECT_EQ (processor.picturePool.getNumJobs(), 1);
    // A job is named after its picture with "_hd" added. Passing false lists waiting jobs too, so
    // a queued duplicate would show up here.
    EXPECT_EQ (processor.picturePool.getNamesOfAllJobs (false), juce::StringArray ({ "p_hd" }));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return poolIsIdle(); }));
    EXPECT_EQ (downloadsOf (addresses.at ("p")), 1u);

    // Once kept, a direct request takes it from the full-size cache.
    service().clearFaults();
    processor.requestFullSizePicture ("p");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return poolIsIdle(); }));
    EXPECT_EQ (downloadsOf (addresses.at ("p")), 1u);
    EXPECT_TRUE (holdsFullSize ("p"));
}

TEST_F (PictureDownloads, TwoDownloadsRunAtOnceAndAThirdWaits)
{
    const auto addresses = bindPictures ({ "a", "b", "c" });

    for (const auto& [id, address] : addresses)
        delayAnswers (address, slowAnswerMs);

    for (const auto* id : { "a", "b", "c" })
        processor.requestFullSizePicture (id);

    // Passing true lists running jobs only. Two of the three in the pool run, and c waits until
    // one of them ends.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return processor.picturePool.getNamesOfAllJobs (true).size() == 2; }));
    EXPECT_EQ (processor.picturePool.getNumJobs(), 3);
    EXPECT_EQ (processor.picturePool.getNamesOfAllJobs (true), juce::StringArray ({ "a_hd", "b_hd" }));

    // All three arriving shows that the waiting job gets its turn.
    ASSERT_TRUE (
        pumpMessagesUntil ([this] { return holdsFullSize ("a") && holdsFullSize ("b") && holdsFullSize ("c"); }));
}

TEST_F (PictureDownloads, EndsWithoutEffectWhenThePictureCannotBeFetched)
{
    const auto addresses = bindPictures ({ "ok" });
    // Works on a copy of the bound track's items, which setTrack puts back once the unusable ones
    // have been added.
    auto items = processor.projectsData().at ("projects").at (projectId).at ("versions").at (versionId).at ("tracks").at (trackId).at ("items");
    // The note carries an address that works, so only its type can keep it from being fetched.
    items["note"] = pictureItem ("note", 5, "", nullptr, addresses.at ("ok"));
    items["note"]["type"] = "note";
    items["numeric-url"] = pictureItem ("numeric-url", 6, "");
    // A number where a text is expected; the job has to end quietly on it.
    items["numeric-url"]["url"]["full"] = 404;
    items["missing"] = pictureItem ("missing", 7, "", nullptr, missingPictureAddress ("missing"));
    // The service answers this one properly and calls it a PNG, but the content cannot be read as
    // an image.
    items["text"] =
        pictureItem ("text", 8, "", nullptr, service().addPictureFile ("full/text.png", "no image", "image/png"));
    setTrack (items);

    // "absent" is in no item, so it covers an id the track does not know.
    for (const auto* id : { "note", "numeric-url", "missing", "text", "absent" })
        processor.requestFullSizePicture (id);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return poolIsIdle(); }));

    for (const auto* id : { "note", "numeric-url", "missing", "text", "absent" })
        EXPECT_FALSE (holdsFullSize (id)) << id;

    // The note shares this address with "ok", which nobody has requested yet, so a single download
    // would mean the note was fetched.
    EXPECT_EQ (downloadsOf (addresses.at ("ok")), 0u);

    // A picture that failed is not asked for again before the next sync round, however often it is requested.
    for (int request = 0; request < 5; ++request)
    {
        // The pool is emptied after each request, so these are five separate attempts and not one
        // job shared by all. The count stays at the 1 from the first try.
        processor.requestFullSizePicture ("missing");
        ASSERT_TRUE (pumpMessagesUntil ([this] { return poolIsIdle(); }));
    }

    EXPECT_EQ (downloadsOf (missingPictureAddress ("missing")), 1u);

    // The next round tries it once more.
    processor.timerCallback();
    processor.requestFullSizePicture ("missing");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return poolIsIdle(); }));
    EXPECT_EQ (downloadsOf (missingPictureAddress ("missing")), 2u);

    // Without a complete selection nothing is fetched at all.
    processor.valueTreeState.state.setProperty (SessionProperties::selectedVersionId, "", nullptr);
    // This picture is in the track and its file is served, so only the empty version id can stop
    // the download.
    processor.requestFullSizePicture ("ok");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return poolIsIdle(); }));
    EXPECT_EQ (downloadsOf (addresses.at ("ok")), 0u);
}

TEST_F (PictureDownloads, ImageArrivingAfterATrackChangeIsStillKept)
{
    const auto addresses = bindPictures ({ "p" });
    delayAnswers (addresses.at ("p"), slowAnswerMs);

    processor.requestFullSizePicture ("p");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return processor.picturePool.getNamesOfAllJobs (true).size() == 1; }));
    // A running job need not have sent its request yet. Waiting until the service has seen it
    // makes sure that the track changes during the download.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloadsOf (addresses.at ("p")) == 1; }));
    bind ("another-track");

    // Looked up by address in the cache itself, because the id belongs to the track that is no
    // longer selected.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.fullSizePictureCache->find (addresses.at ("p")).isValid(); }));
}

TEST_F (PictureDownloads, ProcessorDestroyedDuringADownloadIsNotTouchedAfterwards)
{
    // A processor of its own, since the fixture's must outlive the test body.
    auto doomed = std::make_unique<VolsnapPluginAudioProcessor>();
    const auto address = service().addPictureFile ("full/slow.png", ReferenceService::makePng (8, 8), "image/png");
    // Ten seconds, so that the answer is still outstanding when the processor is destroyed.
    delayAnswers (address, 10000);

    {
        // The project data is replaced only while its lock is held.
        const juce::ScopedLock lock (doomed->dataLock);
        doomed->setProjectsData ({ { "projects",
                                     { { projectId,
                                         { { "versions",
                                             { { versionId,
                                                 { { "tracks",
                                                     { { trackId, { { "items", itemsOf ({ pictureItem ("slow", 1, "", nullptr, address) }) } } } } } } } } } } } } } });
    }

    auto& state = doomed->valueTreeState.state;
    // Project, version and track must all be set, as a request with an incomplete selection
    // fetches nothing.
    state.setProperty (SessionProperties::selectedProjectId, projectId, nullptr);
    state.setProperty (SessionProperties::selectedVersionId, versionId, nullptr);
    state.setProperty (SessionProperties::selectedTrackId, trackId, nullptr);

    doomed->requestFullSizePicture ("slow");
    // Destroying the processor before the job runs would only remove a waiting job and miss the
    // case meant here.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return doomed->picturePool.getNamesOfAllJobs (true).size() == 1; }));

    // The job is inside its download; destroying the processor cancels it.
    doomed.reset();
    // Gives messages that the job may have posted time to be delivered, so that one still reaching
    // for the destroyed processor would do so within this test.
    pumpMessagesFor (20);
}
