#include <gtest/gtest.h>

#include "helpers/EditorScenarios.h"
#include "helpers/JucePrinters.h"
#include "helpers/ProcessorFixture.h"
#include "plugin/SessionChunk.h"
#include "sync/PictureArchive.h"

#include <functional>

// An instance whose editor is closed (most of them, in a large session) keeps its track as the
// service holds it: each sync round that brings something new for the track rebuilds the
// pictures, and so does a session the host restores; the chunk the host saves then holds them.

namespace
{
    using nlohmann::json;

    /** What a saved chunk's picture archive holds. */
    struct SavedArchive
    {
        juce::StringArray order;
        PictureArchive::TextTable files, descriptions;

        static SavedArchive of (VolsnapPluginAudioProcessor& processor)
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            const auto saved = SessionChunk::read (chunk.getData(), static_cast<int> (chunk.getSize()), VolsnapPluginAudioProcessor::stateType);

            const auto block = [&] (const juce::Identifier& name) {
                const auto* bytes = saved.getProperty (name).getBinaryData();
                return bytes != nullptr ? *bytes : juce::MemoryBlock();
            };

            return { PictureArchive::decodeOrder (block (SessionProperties::positions)),
                     PictureArchive::decodeTable (block (SessionProperties::pictures)),
                     PictureArchive::decodeTable (block (SessionProperties::descriptions)) };
        }

        std::set<juce::String> fileIds() const
        {
            std::set<juce::String> ids;

            for (const auto& [id, file] : files)
                ids.insert (id);

            return ids;
        }
    };

    /** Notes whether a rebuild of the pictures was under way at any change of the state tree:
        each rebuild announces itself while it runs, even one that has nothing to fetch. */
    class RebuildWatch : private juce::ValueTree::Listener
    {
    public:
        explicit RebuildWatch (VolsnapPluginAudioProcessor& processorToWatch) :
            processor (processorToWatch)
        {
            processor.valueTreeState.state.addListener (this);
        }

        ~RebuildWatch() override { processor.valueTreeState.state.removeListener (this); }

        bool sawRebuild = false;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            sawRebuild = sawRebuild || processor.isRefreshingPictures();
        }

        VolsnapPluginAudioProcessor& processor;
    };

    class ClosedInstance : public ProcessorTest
    {
    protected:
        /** A processor logged in as Alice, its first syncs done, bound to her demo track (as a
            session made elsewhere would be) with its editor never opened. */
        VolsnapPluginAudioProcessor& boundProcessor()
        {
            auto& processor = makeProcessor();
            logIn (processor, ServiceFixture::alice);
            EditorScenarios::bindTrack (processor, track.projectId, track.versionId, track.trackId, "acc-1");
            return processor;
        }

        /** The periodic round, run to the end with whatever it started. */
        static void syncRound (VolsnapPluginAudioProcessor& processor)
        {
            processor.timerCallback();
            finishBackgroundWork (processor);
        }

        /** From now on the service answers Alice's account with the projects changed by the edit. */
        void changeOnTheService (const std::function<void (json& projects)>& edit)
        {
            edit (served);
            service().setProjectsDocument ("acc-1", served.dump());
        }

        json& itemsOf (const std::string& trackId) { return served["projects"][track.projectId]["versions"][track.versionId]["tracks"][trackId]["items"]; }
        json& demoItems() { return itemsOf (track.trackId); }

        /** Adds a picture served by the service to a track's items; returns the file's bytes. */
        std::string addPicture (json& items, const std::string& id, unsigned int rgb)
        {
            auto bytes = ReferenceService::makePng (5, 4, rgb);
            const auto address = service().addPictureFile (id + ".png", bytes, "image/png");
            items["item-" + id] = { { "id", id },
                                    { "type", "picture" },
                                    { "position", 9 },
                                    { "url", { { "plugin", address }, { "full", address } } },
                                    { "description", "Added later" },
                                    { "inserted_at", "2024-06-01T10:00:00.000Z" } };
            return bytes;
        }

        /** The ids and descriptions of the pictures the service holds for the demo track. */
        std::set<juce::String> servedPictureIds()
        {
            std::set<juce::String> ids;

            for (const auto& item : demoItems())
                if (item.value ("type", "") == "picture")
                    ids.insert (item["id"].get<std::string>());

            return ids;
        }

        PictureArchive::TextTable servedDescriptions()
        {
            PictureArchive::TextTable descriptions;

            for (const auto& item : demoItems())
                if (item.value ("type", "") == "picture" && item["description"].is_string())
                    descriptions[item["id"].get<std::string>()] = item["description"].get<std::string>();

            return descriptions;
        }

        size_t fileRequests()
        {
            size_t count = 0;

            for (const auto& request : service().requests())
                count += juce::String (request.path).startsWith ("/files/") ? 1 : 0;

            return count;
        }

        static juce::String base64Of (const std::string& bytes) { return juce::Base64::toBase64 (bytes.data(), bytes.size()); }

        const ReferenceService::DemoTrack track = service().demoTrackOf (ServiceFixture::alice);

        /** The projects document the service answers Alice with, as the plug-in first got it. */
        json served = [this] {
            VolsnapPluginAudioProcessor& processor = makeProcessor();
            logIn (processor, ServiceFixture::alice);
            const juce::ScopedLock lock (processor.dataLock);
            auto document = processor.projectsData();
            processors.clear();
            return document;
        }();
    };
}

TEST_F (ClosedInstance, ABoundInstanceFetchesItsTrackAtTheNextRound)
{
    auto& processor = boundProcessor();
    syncRound (processor);

    EXPECT_EQ (processor.numPicturesWithImage(), 3);
    EXPECT_EQ (SavedArchive::of (processor).fileIds(), servedPictureIds());
}

/** A change the service makes to the bound track's items. */
struct TrackChange
{
    const char* name;
    std::function<void (json& items)> edit;
};

void PrintTo (const TrackChange& change, std::ostream* out) { *out << change.name; }

class ClosedInstanceFollowsTheService : public ClosedInstance, public ::testing::WithParamInterface<TrackChange>
{
};

TEST_P (ClosedInstanceFollowsTheService, TheChunkSavedAfterTheNextRoundHoldsWhatTheServiceHolds)
{
    auto& processor = boundProcessor();
    syncRound (processor);
    ASSERT_EQ (processor.numPicturesWithImage(), 3);

    changeOnTheService ([this] (json&) { GetParam().edit (demoItems()); });
    syncRound (processor);

    const auto saved = SavedArchive::of (processor);
    EXPECT_EQ (saved.fileIds(), servedPictureIds());
    EXPECT_EQ (saved.descriptions, servedDescriptions());
    EXPECT_EQ (saved.order.size(), static_cast<int> (servedPictureIds().size()));
}

INSTANTIATE_TEST_SUITE_P (
    Changes,
    ClosedInstanceFollowsTheService,
    ::testing::Values (
        TrackChange { "APictureAdded",
                      [] (json& items) {
                          items["item-9"] = { { "id", "pic-added" },
                                              { "type", "picture" },
                                              { "position", 4 },
                                              { "url", items["item-1"]["url"] },
                                              { "description", "Added later" },
                                              { "inserted_at", "2024-06-01T10:00:00.000Z" } };
                      } },
        TrackChange { "APictureRemoved", [] (json& items) { items.erase ("item-2"); } },
        TrackChange { "ADescriptionChanged", [] (json& items) { items["item-3"]["description"] = "Bridge harmonies, take 7"; } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ClosedInstance, AnAddedPictureArrivesWithItsFileAndIsSavedInTheChunk)
{
    auto& processor = boundProcessor();
    syncRound (processor);

    std::string bytes;
    changeOnTheService ([&] (json&) { bytes = addPicture (demoItems(), "pic-new", 0x445566); });
    service().clearRequests();
    syncRound (processor);

    EXPECT_EQ (processor.numPicturesWithImage(), 4);
    EXPECT_EQ (fileRequests(), 1u) << "only the new file is fetched";

    const auto saved = SavedArchive::of (processor);
    ASSERT_EQ (saved.files.count ("pic-new"), 1u);
    EXPECT_EQ (saved.files.at ("pic-new"), base64Of (bytes));
    EXPECT_EQ (saved.descriptions.at ("pic-new"), "Added later");
}

// The host restores a session saved before the picture was added: right after being created
// (the instance's first sync still on its way), or into an instance that has synced already.
class ClosedInstanceRestored : public ClosedInstance, public ::testing::WithParamInterface<bool>
{
};

TEST_P (ClosedInstanceRestored, RefreshesItsTrackFromTheServiceKeepingTheArchivedFiles)
{
    const auto restoreBeforeFirstSync = GetParam();
    juce::MemoryBlock session;

    {
        auto& processor = boundProcessor();
        syncRound (processor);
        ASSERT_EQ (processor.numPicturesWithImage(), 3);
        processor.getStateInformation (session);
        processors.clear();
    }

    std::string bytes;
    changeOnTheService ([&] (json&) { bytes = addPicture (demoItems(), "pic-new", 0x445566); });
    service().clearRequests();

    // The login stays stored in this test's home: the new instance syncs it at once.
    auto& restored = makeProcessor();

    if (! restoreBeforeFirstSync)
        finishSyncs (restored);

    restored.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    finishBackgroundWork (restored);

    EXPECT_EQ (restored.numPicturesWithImage(), 4);
    EXPECT_EQ (fileRequests(), 1u) << "the archived files are taken from the session";

    const auto saved = SavedArchive::of (restored);
    EXPECT_EQ (saved.fileIds(), servedPictureIds());
    ASSERT_EQ (saved.files.count ("pic-new"), 1u);
    EXPECT_EQ (saved.files.at ("pic-new"), base64Of (bytes));
}

INSTANTIATE_TEST_SUITE_P (When,
                          ClosedInstanceRestored,
                          ::testing::Values (true, false),
                          [] (const auto& info) { return std::string (info.param ? "BeforeItsFirstSync" : "AfterItsFirstSync"); });

// A round that brings nothing new for the bound track costs no rebuild (and with hundreds of
// pictures, no archive encoded again): not when the service's answer is the same, and not when
// only another track changed.
/** A change the service makes to the projects document, none of it to the bound track. */
struct ChangeElsewhere
{
    const char* name;
    std::function<void (json& projects)> edit;
};

void PrintTo (const ChangeElsewhere& change, std::ostream* out) { *out << change.name; }

class ClosedInstanceUnchanged : public ClosedInstance, public ::testing::WithParamInterface<ChangeElsewhere>
{
};

TEST_P (ClosedInstanceUnchanged, ARoundWithNothingNewForTheTrackRebuildsNothing)
{
    auto& processor = boundProcessor();
    syncRound (processor);
    ASSERT_EQ (processor.numPicturesWithImage(), 3);

    juce::MemoryBlock before, after;
    processor.getStateInformation (before);

    changeOnTheService ([this] (json& projects) { GetParam().edit (projects); });
    service().clearRequests();
    RebuildWatch watch (processor);
    syncRound (processor);

    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), 1u) << "the round synced the projects";
    EXPECT_EQ (fileRequests(), 0u);
    EXPECT_FALSE (watch.sawRebuild);

    processor.getStateInformation (after);
    EXPECT_EQ (after, before);
}

INSTANTIATE_TEST_SUITE_P (
    Rounds,
    ClosedInstanceUnchanged,
    ::testing::Values (ChangeElsewhere { "TheSameAnswer", [] (json&) {} },
                       ChangeElsewhere { "AnotherTrackChanged",
                                         [] (json& projects) {
                                             auto& drums = projects["projects"]["p-101"]["versions"]["501"]["tracks"]["t-9002"]["items"];
                                             drums["item-4"]["description"] = "Kick, snare and hats";
                                         } },
                       ChangeElsewhere { "AnotherProjectAdded",
                                         [] (json& projects) {
                                             projects["projects"]["p-199"] = { { "title", "New project" }, { "versions", json::object() } };
                                         } }),
    [] (const auto& info) { return std::string (info.param.name); });
