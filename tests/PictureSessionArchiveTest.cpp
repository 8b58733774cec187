/*
 * Checks how a processor's pictures are kept inside the saved session and come back from it. A
 * rebuild writes three binary properties into the state tree: the order of the ids, a table of
 * Base64 files and a table of descriptions. When the bound track is absent from the project data,
 * a refresh fills the processor's tables from those properties instead. The tests plant or damage
 * the blocks directly, or carry a saved chunk into a second processor. Binding and data must be in
 * place before a refresh, since they decide between rebuild and restore.
 */
#include <gtest/gtest.h>

#include "helpers/HeldPictures.h"
#include "helpers/ClosedLoopbackPort.h"
#include "helpers/PictureServiceTest.h"
#include "sync/PictureArchive.h"

#include <thread>

namespace
{
    // Takes the first byte of each int in memory, which is the low one on a little-endian machine,
    // so the values must lie between 0 and 255.
    juce::MemoryBlock rawBytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        for (auto value : values)
            block.append (&value, 1);

        return block;
    }

    juce::String base64Of (const std::string& bytes) { return juce::Base64::toBase64 (bytes.data(), bytes.size()); }

    /** "dummy" after n calls of markSessionChanged, computed the way it counts. */
    double dummyAfter (int numChanges)
    {
        // The counter is a float that grows by 0.1 and returns to 0 on the call after it has
        // reached 1, so the eleventh change gives 0 again. Repeating the additions in float
        // reproduces the rounding and lets the tests compare exactly.
        float value = 0.0f;

        for (int i = 0; i < numChanges; ++i)
            value = value < 1.0f ? value + 0.1f : 0.0f;

        return static_cast<double> (value);
    }
} // namespace

class PictureSessionArchive : public PictureServiceTest
{
protected:
    juce::ValueTree& state() { return processor.valueTreeState.state; }

    // Null when the property is missing or is not binary. The pointer goes into the tree's own
    // value, so it must not be kept across a refresh or a setProperty of that name.
    const juce::MemoryBlock* block (const juce::Identifier& name) { return state().getProperty (name).getBinaryData(); }

    double dummy() { return static_cast<double> (state().getProperty (SessionProperties::dummy, 0.0)); }

    void setBlock (const juce::Identifier& name, const juce::MemoryBlock& bytes)
    {
        state().setProperty (name, juce::var (bytes), nullptr);
    }

    /** Binds a track whose items the processor does not know, as after a reload without a connection. */
    void bindUnknownTrack()
    {
        bind();
        const juce::ScopedLock lock (processor.dataLock);
        // Taking the data away after binding leaves the selection pointing at a track with no
        // items, which is what makes the next refresh restore from the archive.
        processor.setProjectsData (nullptr);
    }

    std::string png (unsigned int rgb) { return ReferenceService::makePng (3, 2, rgb); }
};

TEST_F (PictureSessionArchive, TwoPicturesGiveTheDocumentedBytes)
{
    const auto fileOfA = png (0x0000aa);
    setTrack (itemsOf ({ pictureItem ("b", 1, addPicture ("b"), "Bee"),
                         pictureItem ("a", 2, service().addPictureFile ("a.png", fileOfA, "image/png"), "Ay") }));
    bind();
    refreshPicturesAndWait (processor);

    ASSERT_NE (block (SessionProperties::positions), nullptr);
    // Each id is stored as a four-byte length, low byte first, followed by its characters: 01 00
    // 00 00 62 is the one-letter id b. It comes before a because positions keeps the gallery
    // order.
    EXPECT_EQ (*block (SessionProperties::positions), rawBytes ({ 0x01, 0, 0, 0, 0x62, 0x01, 0, 0, 0, 0x61 }));

    // "pictures" starts with the id a, a zero byte and the Base64 text of a's file.
    const auto* bytes = static_cast<const char*> (block (SessionProperties::pictures)->getData());
    EXPECT_EQ (bytes[0], 'a');
    EXPECT_EQ (bytes[1], '\0');
    // fromUTF8 reads up to the next zero byte, so this also relies on the text being closed by
    // one. The entry of a comes first here although b leads the gallery, as the table is ordered
    // by id.
    EXPECT_EQ (juce::String::fromUTF8 (bytes + 2), base64Of (fileOfA));

    const auto descriptions = PictureArchive::decodeTable (*block (SessionProperties::descriptions));
    EXPECT_EQ (descriptions, (PictureArchive::TextTable { { "a", "Ay" }, { "b", "Bee" } }));
}

TEST_F (PictureSessionArchive, EmptyTrackWritesEmptyBlocksAndMarksEachChange)
{
    setBlock (SessionProperties::descriptions, {});
    // positions goes from five bytes to none and pictures from missing to an empty block, which
    // makes the two changes counted at the end.
    setBlock (SessionProperties::positions, rawBytes ({ 0x01, 0, 0, 0, 'x' }));

    // An empty items object still means the track is known, so this is a rebuild to nothing and
    // not a restore.
    setTrack (nlohmann::json::object());
    bind();
    refreshPicturesAndWait (processor);

    for (const auto& name :
         { SessionProperties::positions, SessionProperties::pictures, SessionProperties::descriptions })
    {
        ASSERT_NE (block (name), nullptr) << name.toString();
        EXPECT_TRUE (block (name)->isEmpty()) << name.toString();
    }

    // "descriptions" was already an empty block: only the other two changed.
    EXPECT_EQ (dummy(), dummyAfter (2));
}

TEST_F (PictureSessionArchive, RebuildWithoutChangeLeavesTheSessionAlone)
{
    setTrack (itemsOf ({ pictureItem ("p1", 1, addPicture ("p1"), "One"), pictureItem ("p2", 2, addPicture ("p2")) }));
    bind();
    refreshPicturesAndWait (processor);
    EXPECT_EQ (dummy(), dummyAfter (3));

    struct Listener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& name) override
        {
            // The listener hears dummy as well as the blocks, so a needless mark would show up
            // too; trigger is passed over because a refresh may fire it without the archive
            // changing.
            if (name != SessionProperties::trigger)
                changed.add (name.toString());
        }

        juce::StringArray changed;
    } listener;

    state().addListener (&listener);
    refreshPicturesAndWait (processor);
    refreshPicturesAndWait (processor);
    state().removeListener (&listener);

    EXPECT_TRUE (listener.changed.isEmpty()) << listener.changed.joinIntoString (", ");
    EXPECT_EQ (dummy(), dummyAfter (3));
}

TEST_F (PictureSessionArchive, RestoresPicturesOrderAndDescriptionsWhenTheTrackIsNotInTheData)
{
    const auto fileOfA = png (0x00aa00);
    setBlock (SessionProperties::pictures,
              PictureArchive::encodeTable ({ { "a", base64Of (fileOfA) }, { "b", base64Of (png (0xaa0000)) } }));
    setBlock (SessionProperties::descriptions, PictureArchive::encodeTable ({ { "a", "Ay" }, { "z", "unrelated" } }));
    // missing has a place but no file, and z a description but no picture: the order is restored
    // as written, gap included, while the description of z is dropped.
    setBlock (SessionProperties::positions, PictureArchive::encodeOrder ({ "b", "missing", "a" }));
    state().setProperty (SessionProperties::imageIndex, 2, nullptr);

    bindUnknownTrack();
    refreshPicturesAndWait (processor);

    EXPECT_EQ (processor.pictureOrder, juce::StringArray ({ "b", "missing", "a" }));
    EXPECT_EQ (heldIds(), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (processor.pictureFiles.at ("a"), base64Of (fileOfA));
    EXPECT_EQ (processor.pictureDescriptions, (std::map<juce::String, juce::String> { { "a", "Ay" } }));
    EXPECT_EQ (imageIndex(), 0);
    EXPECT_TRUE (service().requests().empty());
}

TEST_F (PictureSessionArchive, RestoreKeepsWhatIsIntactOfADamagedArchive)
{
    struct Case
    {
        const char* name;
        std::optional<juce::MemoryBlock> positions;
        juce::StringArray expectedOrder;
    };

    const auto good = base64Of (png (0x123456));
    const auto notAnImage = juce::Base64::toBase64 ("not an image", 12);

    // The second block holds good whole, then a length of e8 03 00 00, which is 1000, with three
    // bytes after it. Reading stops at that entry and keeps the one before it.
    for (const auto& check : { Case { "no positions", std::nullopt, {} },
                               Case { "positions cut short",
                                      rawBytes ({ 0x04, 0, 0, 0, 'g', 'o', 'o', 'd', 0xe8, 0x03, 0, 0, 'b', 'a', 'd' }),
                                      { "good" } } })
    {
        // An order left from before must be replaced even when the archive has none, in which case
        // it ends empty.
        processor.pictureOrder = { "stale" };
        // The three bad entries fail in different ways: one has characters outside the Base64
        // alphabet, one has lost its last three characters, and the last decodes to bytes that are
        // no image. They are skipped without costing the good one.
        setBlock (SessionProperties::pictures,
                  PictureArchive::encodeTable ({ { "good", good },
                                                 { "bad-base64", "@@@not base64@@@" },
                                                 { "cut", good.dropLastCharacters (3) },
                                                 { "text", notAnImage } }));

        if (check.positions.has_value())
            setBlock (SessionProperties::positions, *check.positions);
        else
            state().removeProperty (SessionProperties::positions, nullptr);

        bindUnknownTrack();
        // Restoring only starts the decoding, so the pictures can be counted after the background
        // work is done.
        processor.restorePictureArchive();
        finishBackgroundWork (processor);

        EXPECT_EQ (processor.pictureOrder, check.expectedOrder) << check.name;
        EXPECT_EQ (heldIds(), juce::StringArray ({ "good" })) << check.name;
        EXPECT_EQ (processor.pictureFiles.size(), 1u) << check.name;
    }
}

TEST_F (PictureSessionArchive, RestoreWithoutPicturesChangesNothing)
{
    processor.pictureOrder = { "kept" };
    setBlock (SessionProperties::positions, PictureArchive::encodeOrder ({ "other" }));
    // A string has no binary data, so the archive counts as having no pictures, and the valid
    // positions block is not applied on its own either.
    state().setProperty (SessionProperties::pictures, "text, not bytes", nullptr);
    setImageIndex (4);

    bindUnknownTrack();
    refreshPicturesAndWait (processor);

    EXPECT_EQ (processor.pictureOrder, juce::StringArray ({ "kept" }));
    EXPECT_EQ (imageIndex(), 4);
}

TEST_F (PictureSessionArchive, RebuildAfterARestoreDownloadsNothingAgain)
{
    const auto p1 = addPicture ("p1", 0x010101);
    const auto p2 = addPicture ("p2", 0x020202);
    setTrack (itemsOf ({ pictureItem ("p1", 1, p1, "One"), pictureItem ("p2", 2, p2, "Two") }));
    bind();
    refreshPicturesAndWait (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    VolsnapPluginAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    refreshPicturesAndWait (reopened);
    ASSERT_EQ (reopened.pictureKeys.size(), 2u);

    // Cleared after the restore, so that the check below sees only what the rebuild with known
    // items asks for.
    service().clearRequests();
    {
        const juce::ScopedLock lock (reopened.dataLock);
        reopened.setProjectsData (processor.projectsData());
    }
    refreshPicturesAndWait (reopened);

    EXPECT_TRUE (service().requests().empty());
    EXPECT_EQ (PictureArchive::decodeTable (
                   *reopened.valueTreeState.state.getProperty (SessionProperties::pictures).getBinaryData())
                   .size(),
               2u);
}

TEST_F (PictureSessionArchive, SavedSessionComesBackWholeWithoutAConnection)
{
    const auto files = std::vector<std::string> { png (0x111111), png (0x222222), png (0x333333) };
    // The gallery order z, m, a runs against the order of the ids, the second description has
    // characters of two and three bytes in UTF-8, and the third picture has no description.
    setTrack (itemsOf ({ pictureItem ("z", 1, service().addPictureFile ("z.png", files[0], "image/png"), "Zed"),
                         pictureItem ("m",
                                      2,
                                      service().addPictureFile ("m.png", files[1], "image/png"),
                                      juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x82\xac").toStdString()),
                         pictureItem ("a", 3, service().addPictureFile ("a.png", files[2], "image/png")) }));
    bind();
    refreshPicturesAndWait (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // A machine where the service cannot be reached.
    ClosedLoopbackPort unreachable;
    setenv ("VOLSNAP_SERVICE_URL", unreachable.url().toRawUTF8(), 1);
    VolsnapPluginAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    refreshPicturesAndWait (reopened);

    EXPECT_EQ (reopened.pictureOrder, juce::StringArray ({ "z", "m", "a" }));
    EXPECT_EQ (reopened.pictureFiles, processor.pictureFiles);
    EXPECT_EQ (reopened.pictureDescriptions, processor.pictureDescriptions);
    ASSERT_EQ (reopened.pictureKeys.size(), 3u);

    EXPECT_EQ (reopened.pictureKeys, processor.pictureKeys) << "the same files, by content";

    // The three colours differ, so comparing one pixel is enough to notice images swapped between
    // ids.
    for (const auto& [id, key] : processor.pictureKeys)
        EXPECT_EQ (HeldPictures::decodedPictureOf (reopened, id).getPixelAt (0, 0), HeldPictures::decodedPictureOf (processor, id).getPixelAt (0, 0)) << id;
}

// A host may save from a thread of its own: what it gets holds the archive of the last rebuild,
// whether that rebuild wrote the archive afresh or over an earlier one.
TEST_F (PictureSessionArchive, ASaveFromAnotherThreadHoldsTheArchiveOfTheLastRebuild)
{
    const auto first = itemsOf ({ pictureItem ("p1", 1, addPicture ("p1"), "One"), pictureItem ("p2", 2, addPicture ("p2")) });
    const auto second = itemsOf ({ pictureItem ("p1", 1, addPicture ("p1"), "One again"),
                                   pictureItem ("p2", 2, addPicture ("p2")),
                                   pictureItem ("p3", 3, addPicture ("p3"), "Three") });
    juce::MemoryBlock previous;

    for (const auto* items : { &first, &second })
    {
        setTrack (*items);
        bind();
        refreshPicturesAndWait (processor);
        ASSERT_NE (block (SessionProperties::pictures), nullptr);

        juce::MemoryBlock onTheMessageThread, fromAnotherThread;
        processor.getStateInformation (onTheMessageThread);
        std::thread host ([&] { processor.getStateInformation (fromAnotherThread); });
        // This thread blocks here and runs no message loop, so a save that waited for the message
        // thread would hang the test. After join the block can be read without a lock.
        host.join();

        EXPECT_EQ (fromAnotherThread, onTheMessageThread) << (items == &first ? "first" : "second") << " rebuild";
        EXPECT_NE (onTheMessageThread, previous) << "each rebuild changed the archive";
        previous = onTheMessageThread;
    }
}

TEST_F (PictureSessionArchive, ArchivedPictureIsKeptWhenItsFileCannotBeFetchedAnyMore)
{
    const auto address = addPicture ("p");
    setTrack (itemsOf ({ pictureItem ("p", 1, address, "Kept") }));
    bind();
    refreshPicturesAndWait (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // Reopened online, but the service no longer hands out the file.
    ReferenceService::Fault notFound;
    notFound.status = 404;
    // The fault is in place before the second processor exists, so that one cannot fetch the
    // picture at any time and has only the archive to take it from.
    service().setFault ("GET", pathOf (address), notFound);
    VolsnapPluginAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    {
        const juce::ScopedLock lock (reopened.dataLock);
        reopened.setProjectsData (processor.projectsData());
    }
    refreshPicturesAndWait (reopened);

    EXPECT_EQ (reopened.pictureFiles, processor.pictureFiles);
    EXPECT_EQ (reopened.pictureDescriptions.at ("p"), "Kept");
    EXPECT_EQ (*reopened.valueTreeState.state.getProperty (SessionProperties::pictures).getBinaryData(),
               *state().getProperty (SessionProperties::pictures).getBinaryData());
}

namespace
{
    /** A session whose archive holds many pictures of a track the processor does not know. */
    struct ManyArchivedPictures
    {
        static constexpr int numPictures = 40;

        juce::StringArray order;
        PictureArchive::TextTable files, descriptions;

        ManyArchivedPictures()
        {
            // The gallery order runs against the ids' order, in which the archive lists them.
            for (int i = 0; i < numPictures; ++i)
            {
                // Counting down gives id-040 to the first picture and id-001 to the last; the
                // padding to three digits makes text order agree with number order.
                const auto id = "id-" + juce::String (numPictures - i).paddedLeft ('0', 3);
                // Multiples of 010203 give each picture its own colour; the highest, 40 times, is
                // 285078, so no channel spills into the next.
                const auto png = ReferenceService::makePng (48, 32, 0x010203u * static_cast<unsigned int> (i + 1));
                order.add (id);
                files[id] = base64Of (png);
                descriptions[id] = "Picture " + juce::String (i);
            }
        }
    };
}

class ManyPicturesSessionArchive : public PictureSessionArchive
{
protected:
    /** The chunk of a session bound to an unknown track whose archive holds the pictures. */
    juce::MemoryBlock savedSession (const ManyArchivedPictures& archive)
    {
        setBlock (SessionProperties::pictures, PictureArchive::encodeTable (archive.files));
        setBlock (SessionProperties::descriptions, PictureArchive::encodeTable (archive.descriptions));
        setBlock (SessionProperties::positions, PictureArchive::encodeOrder (archive.order));
        bindUnknownTrack();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return saved;
    }

    /** A processor reopening the session, its gallery asking for the pictures as the editor's does. */
    std::unique_ptr<VolsnapPluginAudioProcessor> reopen (const juce::MemoryBlock& saved)
    {
        auto reopened = std::make_unique<VolsnapPluginAudioProcessor>();
        reopened->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        // Returns with the decoding still under way; callers have to pump messages for the
        // pictures to arrive.
        reopened->refreshPictures();
        return reopened;
    }

    static bool holdsImageOf (VolsnapPluginAudioProcessor& instance, const juce::String& id)
    {
        const juce::ScopedLock lock (instance.dataLock);
        return instance.pictureKeys.count (id) > 0;
    }
};

TEST_F (ManyPicturesSessionArchive, PicturesAreDecodedInTheBackgroundAndArriveTheShownOneFirst)
{
    const ManyArchivedPictures archive;
    auto reopened = reopen (savedSession (archive));

    // Nothing was decoded on the message thread: the order and binding are there, the pictures to come.
    EXPECT_EQ (reopened->numPicturesWithImage(), 0);
    EXPECT_TRUE (reopened->isRefreshingPictures());
    EXPECT_EQ (reopened->pictureOrder, archive.order);

    // Waiting stops at the first arrival. The shown picture is id-040, the last in the archive's
    // table, so decoding in table order would bring id-001 first and fail the check.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return reopened->numPicturesWithImage() > 0; }));
    EXPECT_TRUE (holdsImageOf (*reopened, archive.order[0])) << "the first of the gallery, the one shown, comes first";
    EXPECT_EQ (reopened->galleryPosition().pictureId(), archive.order[0]);

    finishBackgroundWork (*reopened);
    EXPECT_EQ (reopened->numPicturesWithImage(), ManyArchivedPictures::numPictures);
    EXPECT_EQ (reopened->pictureOrder, archive.order);
    EXPECT_EQ (reopened->pictureFiles, archive.files);
    EXPECT_EQ (reopened->pictureDescriptions, archive.descriptions);
    EXPECT_EQ (reopened->boundSelection().trackId, juce::String (trackId));
    EXPECT_EQ (reopened->galleryPosition().pictureId(), archive.order[0]);
    EXPECT_TRUE (service().requests().empty());
}

TEST_F (ManyPicturesSessionArchive, WhatFollowsARestoreAtOnceLeavesNothingOfIt)
{
    const ManyArchivedPictures archive;
    const auto saved = savedSession (archive);
    const auto other = addPicture ("other", 0x445566);

    // act gets the owning pointer itself, so that a case can destroy the instance; expectedIds is
    // compared with both the held pictures and the order.
    struct Case
    {
        const char* name;
        std::function<void (std::unique_ptr<VolsnapPluginAudioProcessor>&)> act;
        juce::StringArray expectedIds;
    };

    const std::vector<Case> cases {
        { "rebound to a track the processor knows",
          [&] (auto& instance) {
              {
                  // The lock covers only the change of data and is released before
                  // refreshPictures. The document is a copy with the track filled in, so processor
                  // keeps its own unchanged.
                  const juce::ScopedLock lock (instance->dataLock);
                  auto document = processor.projectsData();
                  document["projects"][projectId]["versions"][versionId]["tracks"][trackId] = { { "title", "Known" }, { "items", itemsOf ({ pictureItem ("other", 1, other) }) } };
                  instance->setProjectsData (std::move (document));
              }
              instance->refreshPictures();
          },
          { "other" } },
        { "cleared", [] (auto& instance) { instance->clearPictures(); }, {} },
        { "destroyed", [] (auto& instance) { instance.reset(); }, {} },
    };

    for (const auto& check : cases)
    {
        SCOPED_TRACE (check.name);
        auto reopened = reopen (saved);

        // Some of the pictures may have arrived, most not.
        pumpMessagesFor (5);
        check.act (reopened);

        if (reopened == nullptr)
        {
            // Nothing is left to compare here; the wait gives late deliveries time to run, and one
            // that touched the destroyed instance could crash the test.
            pumpMessagesFor (100);
            continue;
        }

        finishBackgroundWork (*reopened);
        // A further stretch of messages lets a delivery still queued land before the check, so a
        // late picture of the old archive would be seen.
        pumpMessagesFor (50);

        const juce::ScopedLock lock (reopened->dataLock);
        juce::StringArray ids;

        for (const auto& [id, key] : reopened->pictureKeys)
            ids.add (id);

        EXPECT_EQ (ids, check.expectedIds);
        EXPECT_EQ (reopened->pictureOrder, check.expectedIds);
    }
}
