/*
 * Checks the picture tables a processor builds from the items of its selected track. A test
 * usually puts items on the service, binds the processor to the track, refreshes and waits, then
 * reads the tables. pictureOrder lists the accepted items by position even when their file never
 * came, while pictureFiles and heldIds() cover just those with an image, and the steppers move
 * among the latter. The tables are tied to the selection, so changing the track or clearing it
 * must leave nothing behind, in memory or in the saved session properties.
 */
#include <gtest/gtest.h>

#include "helpers/HeldPictures.h"
#include "helpers/MessageLoop.h"
#include "helpers/PictureServiceTest.h"
#include "sync/PictureArchive.h"

using PictureModelTest = PictureServiceTest;

namespace
{
    // The model keeps files as base64 text, so expected bytes are encoded the same way before
    // comparing.
    juce::String base64Of (const std::string& bytes) { return juce::Base64::toBase64 (bytes.data(), bytes.size()); }

} // namespace

TEST_F (PictureModelTest, OrdersPicturesByPositionAndKeepsTheirFilesAndDescriptions)
{
    const auto png = ReferenceService::makePng (4, 3, 0x112233);
    const auto one = service().addPictureFile ("one.png", png, "image/png");

    // The items are given in the order 3, 1, 2, so the expected order can only come from their
    // positions. The null description of p2 must give no entry, which leaves two descriptions.
    setTrack (itemsOf ({ pictureItem ("p3", 3, addPicture ("three"), "Third"),
                         pictureItem ("p1", 1, one, "First"),
                         pictureItem ("p2", 2, addPicture ("two"), nullptr) }));
    bind();
    refreshPicturesAndWait (processor);

    EXPECT_EQ (processor.pictureOrder, juce::StringArray ({ "p1", "p2", "p3" }));
    EXPECT_EQ (heldIds(), juce::StringArray ({ "p1", "p2", "p3" }));
    EXPECT_EQ (processor.pictureFiles.at ("p1"), base64Of (png));
    EXPECT_EQ (HeldPictures::decodedPictureOf (processor, "p1").getWidth(), 4);
    EXPECT_EQ (processor.pictureDescriptions.size(), 2u);
    EXPECT_EQ (processor.pictureDescriptions.at ("p1"), "First");
    EXPECT_EQ (processor.pictureDescriptions.at ("p3"), "Third");
}

TEST_F (PictureModelTest, IgnoresItemsOfOtherTypesOrShapes)
{
    // A picture item needs a text id; this one has a number and must be neither listed nor
    // downloaded.
    auto numericId = pictureItem ("ignored", 5, addPicture ("numeric-id"));
    numericId["id"] = 42;
    // A position given as text drops the item, even though "1" could be read as a number.
    auto textPosition = pictureItem ("text-position", "1", addPicture ("text-position"));
    auto noAddress = pictureItem ("no-address", 4, "");
    // An address that is not text leaves the item listed, but without a file.
    noAddress["url"]["plugin"] = 17;
    auto note = pictureItem ("note", 0, addPicture ("note"));
    note["type"] = "note";
    // A fractional position is accepted. The description is a number, so it is left out while the
    // picture itself is kept.
    auto numberDescription = pictureItem ("number-description", 2.9, addPicture ("number-description"), 12);
    // A boolean position is accepted too, and true sorts before 2.9. The url is an array instead
    // of an object, so there is no address to fetch.
    auto arrayUrl = pictureItem ("array-url", true, "");
    arrayUrl["url"] = nlohmann::json::array ({ "http://127.0.0.1:1/x.png" });

    auto items = itemsOf ({ textPosition, noAddress, note, numberDescription, arrayUrl });
    items["numeric"] = numericId;
    items["not-an-object"] = "picture";

    setTrack (items);
    bind();
    refreshPicturesAndWait (processor);

    // Three of the seven items are listed, and only one of those has an address that can be
    // fetched.
    EXPECT_EQ (processor.pictureOrder, juce::StringArray ({ "array-url", "number-description", "no-address" }));
    EXPECT_EQ (heldIds(), juce::StringArray ({ "number-description" }));
    EXPECT_TRUE (processor.pictureDescriptions.empty());
    EXPECT_EQ (downloadsOf (numericId["url"]["plugin"]), 0u);
    EXPECT_EQ (downloadsOf (note["url"]["plugin"]), 0u);
}

TEST_F (PictureModelTest, PictureThatCannotBeFetchedIsListedButNotSteppedTo)
{
    // The service delivers this file as image/png, but its bytes do not decode, so it fails after
    // the download, whereas d fails in the download itself.
    const auto notAnImage = service().addPictureFile ("text.png", "plain text", "image/png");
    setTrack (itemsOf ({ pictureItem ("a", 1, addPicture ("a"), "A"),
                         pictureItem ("b", 2, addPicture ("b")),
                         pictureItem ("c", 3, notAnImage, "C"),
                         pictureItem ("d", 4, missingPictureAddress ("d"), "D") }));
    bind();
    refreshPicturesAndWait (processor);

    EXPECT_EQ (processor.pictureOrder, juce::StringArray ({ "a", "b", "c", "d" }));
    EXPECT_EQ (heldIds(), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (processor.pictureFiles.size(), 2u);
    // Only a's description remains: b has none, and those of c and d are left out along with their
    // images.
    EXPECT_EQ (processor.pictureDescriptions.size(), 1u);

    // Index 1 is b, the last picture with an image, so the next step wraps to 0 instead of
    // reaching c or d.
    setImageIndex (1);
    processor.nextPicture();
    EXPECT_EQ (imageIndex(), 0);

    // A rebuild within the same sync round leaves the failed file alone; the next round tries again.
    refreshPicturesAndWait (processor);
    EXPECT_EQ (downloadsOf (missingPictureAddress ("d")), 1u);
    // Starts the next sync round, which is what allows the failed address to be asked for again.
    processor.timerCallback();
    refreshPicturesAndWait (processor);
    EXPECT_EQ (downloadsOf (missingPictureAddress ("d")), 2u);
}

TEST_F (PictureModelTest, HeldPicturesAreNeverDownloadedAgain)
{
    const auto first = addPicture ("first");
    setTrack (itemsOf ({ pictureItem ("p", 1, first, "Old") }));
    bind();
    refreshPicturesAndWait (processor);

    // The service moved the file and changed the description.
    const auto moved = addPicture ("moved", 0xff0000);
    setTrack (itemsOf ({ pictureItem ("p", 1, moved, "New") }));
    refreshPicturesAndWait (processor);

    // A held picture is recognised by its id, so a new address alone causes no download, while the
    // description is still updated.
    EXPECT_EQ (downloadsOf (first), 1u);
    EXPECT_EQ (downloadsOf (moved), 0u);
    EXPECT_EQ (processor.pictureDescriptions.at ("p"), "New");

    // A description that became null keeps the stored one.
    setTrack (itemsOf ({ pictureItem ("p", 1, moved, nullptr) }));
    refreshPicturesAndWait (processor);
    EXPECT_EQ (processor.pictureDescriptions.at ("p"), "New");
}

TEST_F (PictureModelTest, SwitchingTracksLeavesNothingOfTheOldTrack)
{
    // Track A has one picture that arrives and one that fails, so a switch has both kinds to clear
    // away.
    setTracks ({ { "A",
                   itemsOf ({ pictureItem ("a1", 1, addPicture ("a1"), "A1"),
                              pictureItem ("a2", 2, missingPictureAddress ("a2"), "A2") }) },
                 { "B", itemsOf ({ pictureItem ("b1", 1, addPicture ("b1"), "B1") }) } });
    bind ("A");
    refreshPicturesAndWait (processor);

    // Loads a full-size image first, so that there is one to drop when the track changes.
    processor.requestFullSizePicture ("a1");
    finishBackgroundWork (processor);
    ASSERT_TRUE (processor.fullSizeImageOf ("a1").has_value());

    bind ("B");
    refreshPicturesAndWait (processor);

    const std::vector<juce::String> onlyB { "b1" };
    // Compares whole key lists, so a leftover entry of track A fails the test as surely as a
    // missing b1.
    auto keysOf = [] (const auto& table) {
        std::vector<juce::String> keys;

        for (const auto& entry : table)
            keys.push_back (entry.first);

        return keys;
    };

    EXPECT_EQ (processor.pictureOrder, juce::StringArray ({ "b1" }));
    EXPECT_EQ (keysOf (processor.pictureKeys), onlyB);
    EXPECT_FALSE (processor.fullSizeImageOf ("a1").has_value());
    EXPECT_EQ (keysOf (processor.pictureDescriptions), onlyB);
    EXPECT_EQ (keysOf (processor.pictureFiles), onlyB);
    // The table saved in the session must be cut down as well, or a1 would come back from it.
    EXPECT_EQ (PictureArchive::decodeTable (*property (SessionProperties::pictures).getBinaryData()).size(), 1u);
}

TEST_F (PictureModelTest, IncompleteSelectionClearsTheModel)
{
    setTrack (itemsOf ({ pictureItem ("p", 1, addPicture ("p")) }));
    bind();
    refreshPicturesAndWait (processor);
    // Puts a single byte in the saved descriptions by hand, to show below that clearing the model
    // removes the pictures and positions but leaves this property in place.
    processor.valueTreeState.state.setProperty (
        SessionProperties::descriptions, juce::var (juce::MemoryBlock ("x", 1)), nullptr);
    setImageIndex (3);

    // An empty track id makes the selection incomplete. The index was set to 3 beforehand so that
    // its reset to 0 can be seen.
    processor.valueTreeState.state.setProperty (SessionProperties::selectedTrackId, "", nullptr);
    refreshPicturesAndWait (processor);

    EXPECT_EQ (imageIndex(), 0);
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty (SessionProperties::pictures));
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty (SessionProperties::positions));
    EXPECT_TRUE (processor.valueTreeState.state.hasProperty (SessionProperties::descriptions));
    EXPECT_TRUE (processor.pictureOrder.isEmpty());
    EXPECT_TRUE (processor.pictureKeys.empty());
    EXPECT_TRUE (processor.pictureFiles.empty());
}

TEST_F (PictureModelTest, SteppersWrapAroundThePicturesWithAnImage)
{
    std::vector<nlohmann::json> items;

    for (int i = 0; i < 5; ++i)
        items.push_back (pictureItem ("p" + std::to_string (i), i, addPicture ("p" + std::to_string (i))));

    // Without any image both steppers leave the index alone.
    setTrack (itemsOf ({ pictureItem ("gone", 1, missingPictureAddress ("gone")) }));
    bind();
    refreshPicturesAndWait (processor);
    // An index of 2 is already outside the single listed picture, yet the steppers must not
    // correct it while no image is held.
    setImageIndex (2);
    processor.nextPicture();
    EXPECT_EQ (imageIndex(), 2);
    processor.previousPicture();
    EXPECT_EQ (imageIndex(), 2);

    setTrack (itemsOf (items));
    refreshPicturesAndWait (processor);

    struct Step
    {
        int from;
        bool forward;
        int to;
    };

    // With five pictures the indexes run from 0 to 4: forward from 4 gives 0, and back from 0
    // gives 4. The other two steps stay inside the range.
    for (const auto& step : { Step { 4, true, 0 }, Step { 0, true, 1 }, Step { 0, false, 4 }, Step { 3, false, 2 } })
    {
        setImageIndex (step.from);
        step.forward ? processor.nextPicture() : processor.previousPicture();
        EXPECT_EQ (imageIndex(), step.to) << step.from << (step.forward ? " forward" : " back");
    }
}

TEST_F (PictureModelTest, CurrentPictureIsACopyOfTheItemAtTheImageIndex)
{
    const auto item = pictureItem ("p2", 2, addPicture ("p2"), "Two");
    setTrack (itemsOf ({ pictureItem ("p1", 1, addPicture ("p1")), item, pictureItem ("p3", 3, addPicture ("p3")) }));
    bind();
    refreshPicturesAndWait (processor);

    // Taken before any lookup, to prove at the end that none of them changed the document.
    const auto documentBefore = processor.projectsData();

    setImageIndex (1);
    EXPECT_EQ (processor.currentPicture(), item);

    // An index outside the pictures shows the first one, and so does its item.
    for (int outside : { 7, -1, 3 })
    {
        setImageIndex (outside);
        EXPECT_EQ (processor.currentPicture()["id"], "p1") << outside;
    }

    // A picture no longer in the document: nothing, and nothing added to the document.
    {
        // The tables are changed under the processor's data lock. The made-up id also gets p1's
        // key, so it still counts as a picture with a file and only the lookup in the document can
        // fail.
        const juce::ScopedLock lock (processor.dataLock);
        processor.pictureOrder.set (0, "gone");
        processor.pictureKeys["gone"] = processor.pictureKeys.at ("p1");
    }

    setImageIndex (0);
    EXPECT_TRUE (processor.currentPicture().is_null());
    bind ("other-track");
    EXPECT_TRUE (processor.currentPicture().is_null());
    // Looking up a missing key with the non-const operator[] of nlohmann::json inserts a null
    // entry, so a careless lookup of the missing picture or track would show up here.
    EXPECT_EQ (processor.projectsData(), documentBefore);
}

TEST_F (PictureModelTest, IsReadOnlyFollowsTheStatusFlags)
{
    struct Case
    {
        const char* flag;
        bool value;
        bool readOnly;
    };

    for (const auto& check : { Case { "logged", false, true },
                               Case { "logged", true, false },
                               Case { "fromAnotherUser", true, true },
                               Case { "selectedProjectNotFound", true, true },
                               Case { "selectedVersionNotFound", true, true },
                               Case { "selectedTrackNotFound", true, true } })
    {
        // Each case starts from a fresh template. The user is logged in before the case's flag is
        // set, so the first case can overwrite that with false and the others test their flag
        // alone.
        processor.sessionStatus = nlohmann::json::parse (AccountSession::statusTemplate);
        processor.sessionStatus["status"]["logged"] = true;
        processor.sessionStatus["status"][check.flag] = check.value;
        EXPECT_EQ (processor.isReadOnly(), check.readOnly) << check.flag;
    }

    // Not logged in wins over everything else.
    processor.sessionStatus = nlohmann::json::parse (AccountSession::statusTemplate);
    EXPECT_TRUE (processor.isReadOnly());
}
