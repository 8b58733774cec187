/*
 * Tests the three choosers for project, version and track, and the plus button that creates a
 * track, against a processor logged in to the reference service. A test usually logs in, opens the
 * selectors, picks entries by title and calls settle() so that each choice has taken effect before
 * the next. Results are read in two places: the items and selection of the choosers, and the
 * binding stored in the processor's value tree. Choices run downwards, the project deciding the
 * versions on offer and the version the tracks. Changes to the catalogue or status reach the view
 * through the processor's triggers.
 */
#include <gtest/gtest.h>

#include "helpers/GalleryInspection.h"
#include "helpers/JucePrinters.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/PropertyChangeRecorder.h"

#include <cstdlib>

using namespace GalleryInspection;
using nlohmann::json;

namespace
{
    /** A catalogue with a project of one version ("10"), one of two versions ("2") and one
        without versions ("3"). The ids sort as text: 10, 2, 3. */
    json catalogue()
    {
        return json::parse (R"({"projects": {
            "2": {"title": "Two", "versions": {
                "v2": {"title": "Take A", "tracks": {
                    "t2": {"title": "Guitar", "items": {}},
                    "t3": {"title": "Bass", "items": {}}}},
                "v3": {"title": "Take B", "tracks": {}}}},
            "3": {"title": "Three", "versions": {}},
            "10": {"title": "Ten", "versions": {
                "v1": {"title": "Only version", "tracks": {
                    "t1": {"title": "Solo track", "items": {}}}}}}
        }})");
    }

    // Keeps the selectors beside the processors of the base fixture. A test has to open them after
    // its processor exists, since they refer to several of the processor's parts.
    class TrackSelectorsTest : public ProcessorTest
    {
    protected:
        /** A processor logged in as Alice, whose account sees the given projects document
            (null: the service's demo projects). */
        VolsnapPluginAudioProcessor& loggedInProcessor (const json& projects = catalogue())
        {
            // Set before the login, so that the login's own projects sync already fetches this
            // document.
            if (! projects.is_null())
                service().setProjectsDocument ("acc-1", projects.dump());

            auto& processor = makeProcessor();
            logIn (processor, ServiceFixture::alice);
            return processor;
        }

        // Replaces selectors opened earlier and returns once they are settled, so the choosers are
        // filled when the caller gets them. The width is a parameter because positions at the
        // right edge depend on it.
        TrackSelectorsComponent& openSelectors (VolsnapPluginAudioProcessor& processor, int width = 600)
        {
            selectors = std::make_unique<TrackSelectorsComponent> (processor.binding, processor.account, processor.catalogue, processor.pictures, processor.trackCreator);
            selectors->setBounds (0, 0, width, TrackSelectorsComponent::dialogHeight);
            settle (*selectors);
            return *selectors;
        }

        static juce::String stored (VolsnapPluginAudioProcessor& processor, const juce::Identifier& name)
        {
            return SessionProperties::readText (processor.valueTreeState.state, name);
        }

        static void store (VolsnapPluginAudioProcessor& processor, const juce::Identifier& name, const juce::var& value)
        {
            // No undo manager is passed, so the write cannot be undone; listeners of the tree hear
            // it as they would a change from the processor.
            processor.valueTreeState.state.setProperty (name, value, nullptr);
        }

        /** Binds project "2", version "v2" through the choosers, leaving the track to choose. */
        void chooseProjectTwoTakeA()
        {
            // The selectors must be open already. The versions of "Two" are offered only after its
            // choice has been handled, hence the settling before "Take A" is looked for.
            ASSERT_TRUE (chooseTitle (projectChooser (*selectors), "Two"));
            settle (*selectors);
            ASSERT_TRUE (chooseTitle (versionChooser (*selectors), "Take A"));
            settle (*selectors);
        }

        // The selectors hold references into a processor owned by the base fixture, so they are
        // destroyed before the base is torn down.
        ~TrackSelectorsTest() override { selectors.reset(); }

        std::unique_ptr<TrackSelectorsComponent> selectors;
    };

    // One projects document with the project id stored beforehand, and the numbered items and
    // selection expected from them.
    struct NumberingCase
    {
        const char* name;
        // Only the inner object, from id to record; the test wraps it in {"projects": ...}.
        const char* projects;
        const char* storedProjectId;
        Items items;
        // The expected item number, 0 meaning that nothing is selected.
        int selected;
    };

    // Lets GoogleTest show the case's name where it would otherwise print the raw bytes of the
    // struct. It has to stand in the same namespace as the type to be found.
    void PrintTo (const NumberingCase& testCase, std::ostream* out) { *out << testCase.name; }

    class TrackSelectorsNumbering : public TrackSelectorsTest,
                                    public ::testing::WithParamInterface<NumberingCase>
    {
    };
}

TEST_P (TrackSelectorsNumbering, NumbersProjectsByTheOrderOfTheirIds)
{
    const auto& numbering = GetParam();
    auto& processor = loggedInProcessor (json::parse (std::string ("{\"projects\": ") + numbering.projects + "}"));
    // Stored before the selectors open, so the selection is made while the chooser is first
    // filled.
    store (processor, SessionProperties::selectedProjectId, numbering.storedProjectId);

    auto& view = openSelectors (processor);

    EXPECT_EQ (itemsOf (projectChooser (view)), numbering.items);
    EXPECT_EQ (projectChooser (view).getSelectedId(), numbering.selected);
}

// A project's number is its place among the sorted ids, counted before unusable titles are left
// out. With an empty title for "b", "a" and "c" keep 1 and 3. In the case of other types "a" is
// the stored project, but its title 7 keeps it out of the list, so "Bravo" has number 2 and
// nothing is selected. "10" sorts before "2" because ids are compared as text.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    TrackSelectorsNumbering,
    ::testing::Values (
        NumberingCase { "TextOrderOfIds",
                        R"({"2": {"title": "Two"}, "3": {"title": "Three"}, "10": {"title": "Ten"}})",
                        "2",
                        { { 1, "Ten" }, { 2, "Two" }, { 3, "Three" } },
                        2 },
        NumberingCase { "EmptyTitleKeepsItsNumber",
                        R"({"a": {"title": "Alpha"}, "b": {"title": ""}, "c": {"title": "Charlie"}})",
                        "c",
                        { { 1, "Alpha" }, { 3, "Charlie" } },
                        3 },
        NumberingCase { "TitlesOfOtherTypesAreSkipped",
                        R"({"a": {"title": 7}, "b": {"title": "Bravo"}, "c": "no record", "d": {"title": null}, "e": {}})",
                        "a",
                        { { 2, "Bravo" } },
                        0 },
        NumberingCase { "StoredProjectGone", R"({"a": {"title": "Alpha"}})", "gone", { { 1, "Alpha" } }, 0 },
        NumberingCase { "NoProjects", R"({})", "", {}, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TrackSelectorsTest, AProjectWithOneVersionGetsItWithoutAClickButNoTrack)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);

    // "Ten" is the project with exactly one version, the case in which the version is filled in
    // and stored without a click.
    ASSERT_TRUE (chooseTitle (projectChooser (view), "Ten"));
    settle (view);

    EXPECT_EQ (stored (processor, SessionProperties::selectedProjectId), "10");
    EXPECT_EQ (stored (processor, SessionProperties::selectedProjectTitle), "Ten");
    EXPECT_EQ (itemsOf (versionChooser (view)), (Items { { 1, "Only version" } }));
    // The single version is both shown as selected and stored, so the tracks below it can be
    // listed at once.
    EXPECT_EQ (versionChooser (view).getSelectedId(), 1);
    EXPECT_EQ (stored (processor, SessionProperties::selectedVersionId), "v1");
    EXPECT_EQ (stored (processor, SessionProperties::selectedVersionTitle), "Only version");

    // A single track is listed, but binding a track is left to the user.
    EXPECT_EQ (itemsOf (trackChooser (view)), (Items { { 1, "Solo track" } }));
    EXPECT_EQ (trackChooser (view).getSelectedId(), 0);
    EXPECT_EQ (stored (processor, SessionProperties::selectedTrackId), "");
}

TEST_F (TrackSelectorsTest, ChoosingAnotherProjectStoresItsIdAndTitleOnly)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    chooseProjectTwoTakeA();
    ASSERT_TRUE (chooseTitle (trackChooser (view), "Bass"));
    settle (view);
    // Choosing a track starts work in the background; it is finished first so that its writes
    // cannot mix with those of the next choice.
    finishBackgroundWork (processor);

    // "Three" has no versions, so nothing can be filled in and the lower choosers must become
    // empty.
    ASSERT_TRUE (chooseTitle (projectChooser (view), "Three"));
    settle (view);

    EXPECT_EQ (stored (processor, SessionProperties::selectedProjectId), "3");
    EXPECT_EQ (stored (processor, SessionProperties::selectedProjectTitle), "Three");
    EXPECT_EQ (stored (processor, SessionProperties::selectedVersionId), "v2") << "kept until a version is chosen";
    // For now the session combines project "3" with version "v2" and track "t3": a new project
    // alone does not undo the binding.
    EXPECT_EQ (stored (processor, SessionProperties::selectedTrackId), "t3");
    EXPECT_TRUE (itemsOf (versionChooser (view)).empty());
    EXPECT_TRUE (itemsOf (trackChooser (view)).empty());
}

TEST_F (TrackSelectorsTest, ChoosingATrackTellsTheHostThenWritesTheBindingInOrder)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    chooseProjectTwoTakeA();

    // Starts recording after project and version are chosen, so that only the writes caused by
    // choosing the track are seen.
    PropertyChangeRecorder recorder (processor.valueTreeState.state);
    ASSERT_TRUE (chooseTitle (trackChooser (view), "Bass"));
    settle (view);
    finishBackgroundWork (processor);

    using namespace SessionProperties;
    // The order matters: "dummy" advances first, then come the track and the identity of the user
    // who bound it.
    const std::vector<juce::Identifier> binding { dummy, selectedTrackId, selectedTrackTitle, userAccountId, userId, userEmail };
    std::vector<juce::Identifier> written;

    // Keeps the names that belong to the binding and stops after six of them. Other properties are
    // passed over, and the later advance of "dummy" is not counted, but a wrong order among the
    // first six still shows.
    for (const auto& name : recorder.changes())
        if (std::find (binding.begin(), binding.end(), name) != binding.end() && written.size() < binding.size())
            written.push_back (name);

    // (The refresh of the pictures that follows advances "dummy" again as it writes the archive.)
    EXPECT_EQ (written, binding);
    EXPECT_EQ (stored (processor, selectedTrackId), "t3");
    EXPECT_EQ (stored (processor, selectedTrackTitle), "Bass");
    EXPECT_EQ (stored (processor, userAccountId), "acc-1");
    // The id and the email come from the user data that the login's sync fetched for Alice, not
    // from anything in the choosers.
    EXPECT_EQ (stored (processor, userId), "u-1001");
    EXPECT_EQ (stored (processor, userEmail), "alice@example.com");
    EXPECT_TRUE (processor.valueTreeState.state.hasProperty (positions)) << "the pictures were refreshed";
}

TEST_F (TrackSelectorsTest, IdentityMembersOfOtherTypesAreRecordedEmpty)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    chooseProjectTwoTakeA();

    {
        // userData is shared with the processor's other work, so it is replaced under dataLock.
        // The block ends the lock before the choice below, which needs the data itself.
        const juce::ScopedLock lock (processor.dataLock);
        // A number, a null and an array: none of them is text, so none may be converted or cause
        // an exception.
        processor.userData = json::parse (R"({"user": {"account_id": 5, "id": null, "email": ["a@b"]}})");
    }

    // An old value is planted so that the test can tell an email written as empty from one that
    // was merely left as it was.
    store (processor, SessionProperties::userEmail, "old@example.com");
    ASSERT_TRUE (chooseTitle (trackChooser (view), "Guitar"));
    settle (view);
    finishBackgroundWork (processor);

    EXPECT_EQ (stored (processor, SessionProperties::selectedTrackId), "t2");
    EXPECT_EQ (stored (processor, SessionProperties::selectedTrackTitle), "Guitar");
    EXPECT_EQ (stored (processor, SessionProperties::userAccountId), "");
    EXPECT_EQ (stored (processor, SessionProperties::userId), "");
    EXPECT_EQ (stored (processor, SessionProperties::userEmail), "");
}

TEST_F (TrackSelectorsTest, ChoosingNothingWithNothingStoredBlanksTheWholeSelection)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    chooseProjectTwoTakeA();
    ASSERT_TRUE (chooseTitle (trackChooser (view), "Guitar"));
    settle (view);
    finishBackgroundWork (processor);
    // Makes sure there is something to clear; otherwise the empty lists at the end would prove
    // nothing.
    ASSERT_FALSE (itemsOf (trackChooser (view)).empty());

    // The project's id is gone from the session while the rest of the binding is still there.
    store (processor, SessionProperties::selectedProjectId, "");
    // 0 is the combo box's value for no selection. With the stored project id empty as well, the
    // view has no project to fall back on and blanks the whole binding.
    projectChooser (view).setSelectedId (0);
    settle (view);

    using namespace SessionProperties;
    // The titles go along with the ids, so no old name can remain for a binding that no longer
    // exists.
    for (const auto& name : { selectedProjectId, selectedVersionId, selectedTrackId,
                              selectedProjectTitle, selectedVersionTitle, selectedTrackTitle })
        EXPECT_EQ (stored (processor, name), "") << name.toString();

    EXPECT_TRUE (itemsOf (versionChooser (view)).empty());
    EXPECT_TRUE (itemsOf (trackChooser (view)).empty());
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty (positions)) << "the pictures were cleared";
}

TEST_F (TrackSelectorsTest, OnlyANewProjectsDocumentRebuildsTheChoosers)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    chooseProjectTwoTakeA();

    {
        const juce::ScopedLock lock (processor.dataLock);
        // Works on a copy and hands it back as a whole, with the lock held across both steps so
        // that no sync can put another document in between.
        auto document = processor.projectsData();
        document["projects"]["2"]["title"] = "Deux";
        document["projects"]["2"]["versions"]["v2"]["tracks"]["t4"] = { { "title", "Drums" } };
        processor.setProjectsData (std::move (document));
    }

    // A plain refresh does not rebuild the lists: the old title "Two" has to stay although the
    // document already says "Deux".
    processor.triggerRefresh();
    settle (view);
    EXPECT_EQ (itemsOf (projectChooser (view)), (Items { { 1, "Ten" }, { 2, "Two" }, { 3, "Three" } }));

    // This trigger announces a new projects document, and it is the one that makes the view read
    // the titles again.
    processor.setTrigger (SessionProperties::projectsDataTrigger);
    settle (view);
    EXPECT_EQ (itemsOf (projectChooser (view)), (Items { { 1, "Ten" }, { 2, "Deux" }, { 3, "Three" } }));
    // The selection follows the project's id, so it survives the change of title; "2" is still
    // second after "10".
    EXPECT_EQ (projectChooser (view).getSelectedId(), 2);
    EXPECT_EQ (versionChooser (view).getSelectedId(), 1);
    EXPECT_EQ (itemsOf (trackChooser (view)), (Items { { 1, "Guitar" }, { 2, "Bass" }, { 3, "Drums" } }))
        << "the rebuild runs down the cascade";
}

TEST_F (TrackSelectorsTest, ARebuildAfterTheSelectorsAreGoneDoesNothing)
{
    auto& processor = loggedInProcessor();
    openSelectors (processor);

    processor.triggerRefresh();
    processor.setTrigger (SessionProperties::projectsDataTrigger);
    // Destroyed while the updates set off above may still be waiting in the message queue; the
    // queue is run only afterwards.
    selectors.reset();

    drainMessages();
    // There is nothing to compare: the test passes if handling the late messages does not touch
    // the destroyed view.
    SUCCEED();
}

// A status flag and the value that makes the selectors read-only, with the remaining flags left as
// the login set them.
struct ReadOnlyCase
{
    const char* name;
    const char* flag;
    bool value;
};

void PrintTo (const ReadOnlyCase& testCase, std::ostream* out) { *out << testCase.name; }

class TrackSelectorsReadOnly : public TrackSelectorsTest,
                               public ::testing::WithParamInterface<ReadOnlyCase>
{
};

TEST_P (TrackSelectorsReadOnly, DisablesTheChoosersAndHidesThePlusUntilTheConditionEnds)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    // Requires all choosers enabled and the plus shown.
    const auto editable = [&view] {
        const auto all = choosers (view);
        return std::all_of (all.begin(), all.end(), [] (auto* chooser) { return chooser->isEnabled(); })
               && isShown (createTrackButton (view));
    };
    // Not simply the opposite of `editable`: with one chooser disabled and the others enabled,
    // both are false, so a half-locked view fails either check.
    const auto locked = [&view] {
        const auto all = choosers (view);
        return std::none_of (all.begin(), all.end(), [] (auto* chooser) { return chooser->isEnabled(); })
               && ! isShown (createTrackButton (view));
    };

    // Confirms the starting state, without which a view that is locked from the beginning would
    // pass the first half.
    ASSERT_TRUE (editable());

    const auto& readOnly = GetParam();
    // The old value is kept and put back later, so the test does not assume what the flag was
    // after the login.
    const auto previous = statusOf (processor, readOnly.flag);
    setStatus (processor, readOnly.flag, readOnly.value);
    // The view is told to look again after the flag has been changed, here and when the flag is
    // put back.
    processor.triggerRefresh();
    settle (view);
    EXPECT_TRUE (locked());

    setStatus (processor, readOnly.flag, previous);
    processor.triggerRefresh();
    settle (view);
    EXPECT_TRUE (editable());
}

// Being logged out locks with the value false, while the other four flags lock with true. Each is
// enough on its own.
INSTANTIATE_TEST_SUITE_P (Cases,
                          TrackSelectorsReadOnly,
                          ::testing::Values (ReadOnlyCase { "NotLogged", "logged", false },
                                             ReadOnlyCase { "AnotherUsersTrack", "fromAnotherUser", true },
                                             ReadOnlyCase { "ProjectNotFound", "selectedProjectNotFound", true },
                                             ReadOnlyCase { "VersionNotFound", "selectedVersionNotFound", true },
                                             ReadOnlyCase { "TrackNotFound", "selectedTrackNotFound", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TrackSelectorsTest, ThePlusButtonAsksForATitleAndCreatesTheTrack)
{
    // A null document selects the service's demo projects, which contain "Night Drive" with its
    // version "Final mix".
    auto& processor = loggedInProcessor (nullptr);
    auto& view = openSelectors (processor, 600);
    ASSERT_TRUE (chooseTitle (projectChooser (view), "Night Drive"));
    settle (view);
    ASSERT_TRUE (chooseTitle (versionChooser (view), "Final mix"));
    settle (view);
    ASSERT_EQ (itemsOf (trackChooser (view)).size(), 2u);

    auto* plus = createTrackButton (view);
    ASSERT_TRUE (isShown (plus));
    // The plus ends 10 before the right edge: 600 - 10 - 20 = 570.
    EXPECT_EQ (plus->getBounds(), juce::Rectangle<int> (570, 75, 20, 20));
    plus->triggerClick();
    settle (view);

    auto* dialog = titleDialog (view);
    ASSERT_TRUE (isShown (dialog));
    // Centred across the width: (600 - 300) / 2 = 150, at the dialog's own size of 300 x 145.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (150, 0, 300, 145));
    // The last child is painted last, so a dialog elsewhere in the order would be covered by the
    // choosers.
    EXPECT_EQ (view.getChildren().getLast(), dialog) << "on top of the choosers";

    auto* heading = ComponentTesting::findChild<juce::Label> (*dialog);
    ASSERT_NE (heading, nullptr);
    EXPECT_EQ (heading->getText(), "New track");

    auto* field = ComponentTesting::findChild<juce::TextEditor> (*dialog);
    auto* submit = ComponentTesting::findChild<juce::TextButton> (*dialog, [] (auto& b) { return b.getButtonText() == "Submit"; });
    ASSERT_NE (field, nullptr);
    ASSERT_NE (submit, nullptr);
    // Neither a host track name nor an earlier title exists yet, so there is nothing to suggest.
    EXPECT_EQ (field->getText(), "");

    // `field` is good only until the dialog hides, because the editor is discarded then; further
    // down it is looked up again.
    field->setText ("Piano");
    submit->triggerClick();
    settle (view);
    EXPECT_FALSE (dialog->isVisible());
    // The request is sent in the background, so the log is complete only after this.
    finishBackgroundWork (processor);

    const auto created = service().requestsTo ("POST", "/api/v1/tracks");
    ASSERT_EQ (created.size(), 1u);
    // The version is sent as its id, as text, and the track carries nothing but its title.
    // Comparing parsed JSON ignores the order of members and spacing.
    EXPECT_EQ (json::parse (created.front().body), json::parse (R"({"version_id": "502", "track": {"title": "Piano"}})"));

    // The sync that follows brings the new track in; it is not chosen by itself.
    finishSyncs (processor);
    settle (view);
    const auto tracks = itemsOf (trackChooser (view));
    // Two tracks from before plus the new one; the count shows that the creation neither replaced
    // a track nor added two.
    EXPECT_EQ (tracks.size(), 3u);
    EXPECT_TRUE (std::any_of (tracks.begin(), tracks.end(), [] (const auto& item) { return item.second == "Piano"; }));
    EXPECT_EQ (trackChooser (view).getSelectedId(), 0);
    EXPECT_EQ (stored (processor, SessionProperties::selectedTrackId), "");

    // Opened again without a host track name, it offers the title typed last time.
    plus->triggerClick();
    settle (view);
    EXPECT_TRUE (dialog->isVisible());

    // The field is made afresh each time the dialog is shown.
    auto shownField = [&] { return ComponentTesting::findChild<juce::TextEditor> (*dialog); };
    // A separate assertion, so that a missing editor ends the test before the next line would use
    // it.
    ASSERT_NE (shownField(), nullptr);
    EXPECT_EQ (shownField()->getText(), "Piano");

    // With one, it offers the host's track name.
    dialog->setVisible (false);
    // The host's name takes precedence over "Piano", the title typed last time.
    processor.hostTrackName = "Lead vocal (host)";
    plus->triggerClick();
    settle (view);
    ASSERT_NE (shownField(), nullptr);
    EXPECT_EQ (shownField()->getText(), "Lead vocal (host)");
}

// The titles stored in the session can stand in for a catalogue that is not there; a case says
// which parts of the binding exist and whether the titles are then shown.
struct FallbackCase
{
    const char* name;
    bool trackBound;
    bool picturesStored;
    bool titlesShown;
};

void PrintTo (const FallbackCase& testCase, std::ostream* out) { *out << testCase.name; }

class TrackSelectorsOffline : public TrackSelectorsTest,
                              public ::testing::WithParamInterface<FallbackCase>
{
};

TEST_P (TrackSelectorsOffline, ShowTheStoredTitlesOfABindingWithPictures)
{
    const auto& fallback = GetParam();
    auto& processor = makeProcessor(); // never logged in: no projects document

    using namespace SessionProperties;
    store (processor, selectedProjectId, "p-1");
    store (processor, selectedVersionId, "v-1");
    store (processor, selectedTrackId, fallback.trackBound ? "t-1" : "");
    store (processor, selectedProjectTitle, "Night Drive");
    store (processor, selectedVersionTitle, "Demo");
    store (processor, selectedTrackTitle, "Lead vocal");

    // An empty block is enough, since the stored titles depend on the property being present and
    // not on what it holds.
    if (fallback.picturesStored)
        store (processor, pictures, juce::var (juce::MemoryBlock()));

    auto& view = openSelectors (processor);

    if (! fallback.titlesShown)
    {
        // Both incomplete bindings leave all three choosers empty, not just the one whose part is
        // missing.
        for (auto* chooser : choosers (view))
            EXPECT_TRUE (itemsOf (*chooser).empty());

        return;
    }

    // Without a catalogue there is one entry per chooser, number 1, made from the stored title.
    EXPECT_EQ (itemsOf (projectChooser (view)), (Items { { 1, "Night Drive" } }));
    EXPECT_EQ (itemsOf (trackChooser (view)), (Items { { 1, "Lead vocal" } }));
    EXPECT_EQ (itemsOf (versionChooser (view)), (Items { { 1, "Demo" } }));

    for (auto* chooser : choosers (view))
        EXPECT_EQ (chooser->getSelectedId(), 1);

    // Choosing them changes nothing.
    EXPECT_EQ (stored (processor, selectedProjectId), "p-1");
    EXPECT_EQ (stored (processor, selectedTrackId), "t-1");
    EXPECT_EQ (stored (processor, selectedTrackTitle), "Lead vocal");
}

// A bound track and stored pictures are both needed; leaving out either one hides the titles,
// although all of them are stored in every case.
INSTANTIATE_TEST_SUITE_P (Cases,
                          TrackSelectorsOffline,
                          ::testing::Values (FallbackCase { "FullBinding", true, true, true },
                                             FallbackCase { "NoPictures", true, false, false },
                                             FallbackCase { "NoTrack", false, true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TrackSelectorsTest, CaptionsAndChoosersArePlacedInTheBand)
{
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor, 800);

    // At width 800 with margins of 10, the project chooser ends at 10 + 540 = 550; after a gap of
    // 10 the version chooser runs from 560 to 790. The track chooser takes the full 800 - 20 =
    // 780.
    EXPECT_EQ (projectChooser (view).getBounds(), juce::Rectangle<int> (10, 32, 540, 30));
    EXPECT_EQ (versionChooser (view).getBounds(), juce::Rectangle<int> (560, 32, 230, 30));
    EXPECT_EQ (trackChooser (view).getBounds(), juce::Rectangle<int> (10, 100, 780, 30));
    EXPECT_EQ (createTrackButton (view)->getBounds(), juce::Rectangle<int> (770, 75, 20, 20));

    const auto image = ComponentTesting::render (view);
    const auto white = ComponentTesting::near (juce::Colours::white);
    // Checks only that something white is drawn where each caption belongs, which does not depend
    // on the font's exact shapes.
    EXPECT_GT (ComponentTesting::countPixels (image, { 10, 7, 100, 20 }, white), 0) << "Project:";
    EXPECT_GT (ComponentTesting::countPixels (image, { 560, 7, 100, 20 }, white), 0) << "Version:";
    EXPECT_GT (ComponentTesting::countPixels (image, { 10, 75, 100, 20 }, white), 0) << "Track:";
    // The point lies between the upper choosers, ending at y = 62, and the row of the track
    // caption at 75, so it shows the component's own background: fully transparent.
    EXPECT_EQ (image.getPixelAt (400, 70).getAlpha(), 0) << "no background of its own";
}

// An attempt to create a track that must be refused before a request is sent, with the exact text
// the user is to read.
struct RefusedCreationCase
{
    const char* name;
    bool versionChosen;
    const char* title;
    const char* reason;
};

void PrintTo (const RefusedCreationCase& testCase, std::ostream* out) { *out << testCase.name; }

class TrackSelectorsRefusedCreation : public TrackSelectorsTest,
                                      public ::testing::WithParamInterface<RefusedCreationCase>
{
};

TEST_P (TrackSelectorsRefusedCreation, SaysWhyInTheDialogAndKeepsTheTitle)
{
    const auto& refused = GetParam();
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    ASSERT_TRUE (chooseTitle (projectChooser (view), "Two"));
    settle (view);

    // Without this step "Two" stays without a version, as it has two of them and none is filled in
    // by itself.
    if (refused.versionChosen)
    {
        ASSERT_TRUE (chooseTitle (versionChooser (view), "Take A"));
        settle (view);
    }

    createTrackButton (view)->triggerClick();
    settle (view);
    auto* dialog = titleDialog (view);
    auto* field = ComponentTesting::findChild<juce::TextEditor> (*dialog);
    // The editor exists only while the dialog is shown, so both are confirmed before anything is
    // typed.
    ASSERT_TRUE (isShown (dialog) && field != nullptr);
    field->setText (refused.title);

    // Return in the field, as a user submits.
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle (view);
    // A creation started by mistake would run in the background; finishing that work makes sure
    // its request would be in the log by now.
    finishBackgroundWork (processor);

    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->getRefusal(), refused.reason);
    EXPECT_TRUE (ComponentTesting::showsText (*dialog, refused.reason));
    // `field` may still be used here because a refused dialog stays open and therefore keeps its
    // editor. The blank title must come back as typed, not trimmed.
    EXPECT_EQ (field->getText(), refused.title);
    EXPECT_TRUE (service().requestsTo ("POST", "/api/v1/tracks").empty()) << "nothing is sent";
}

// Three spaces count as no title, just like an empty one. The case without a version has a proper
// title, so the version is its only reason for refusal.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    TrackSelectorsRefusedCreation,
    ::testing::Values (RefusedCreationCase { "EmptyTitle", true, "", "Type a title first." },
                       RefusedCreationCase { "BlankTitle", true, "   ", "Type a title first." },
                       RefusedCreationCase { "NoVersionChosen", false, "Piano", "Choose a project and a version first." }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TrackSelectorsTest, EveryReasonATrackCannotBeCreatedHasItsText)
{
    using TrackCreation = VolsnapPluginAudioProcessor::TrackCreation;

    // The outcomes are listed by hand: a new reason for refusing has to be added here to be
    // covered.
    for (const auto outcome : { TrackCreation::notLoggedIn, TrackCreation::anotherUsersTrack, TrackCreation::noTitle,
                                TrackCreation::noVersionChosen, TrackCreation::alreadyCreating })
        EXPECT_TRUE (TrackSelectorsComponent::refusalText (outcome).isNotEmpty()) << static_cast<int> (outcome);

    // The outcome `possible` is no refusal, so it must have no text to show.
    EXPECT_TRUE (TrackSelectorsComponent::refusalText (TrackCreation::possible).isEmpty());
}

// A change to the catalogue while the project menu is open, and what the pick made afterwards has
// to bind.
struct OpenMenuCase
{
    const char* name;
    // A plain function pointer, so the lambdas that fill it must not capture anything.
    void (*changeCatalogue) (json&);
    const char* bound; // the project id stored after the pick; empty: none
};

void PrintTo (const OpenMenuCase& testCase, std::ostream* out) { *out << testCase.name; }

class TrackSelectorsOpenMenu : public TrackSelectorsTest,
                               public ::testing::WithParamInterface<OpenMenuCase>
{
};

TEST_P (TrackSelectorsOpenMenu, APickAfterARebuildBindsWhatTheUserSaw)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the menu is a window: needs an X display (scripts/with-display)";

    const auto& openMenu = GetParam();
    auto& processor = loggedInProcessor();
    auto& view = openSelectors (processor);
    // Puts the view in a window of its own, because the menu and the keyboard focus need one.
    view.addToDesktop (0);
    view.setVisible (true);
    view.setWantsKeyboardFocus (true);

    // An open menu closes when its application loses the keyboard, as when the user switches away.
    if (! pumpMessagesUntil ([&] { view.grabKeyboardFocus(); return view.hasKeyboardFocus (false); }))
        GTEST_SKIP() << "the display gives the window no keyboard focus";

    auto& chooser = projectChooser (view);
    ASSERT_EQ (itemsOf (chooser), (Items { { 1, "Ten" }, { 2, "Two" }, { 3, "Three" } }));

    // The user opens the menu and moves to its second item, "Two", with the keys; the pointer
    // is out of the way, where it highlights no item.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    // The far corner, one pixel inside the screen: a pointer over the menu would highlight an item
    // and spoil the selection made by the keys.
    juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (1, 1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view.getScreenBounds().expanded (300).contains (juce::Desktop::getMousePosition()); }));
    chooser.showPopup();
    juce::Component* menu = nullptr;
    // The open menu is the modal component, which gives the test a handle for sending it keys.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (menu = juce::Component::getCurrentlyModalComponent()) != nullptr; }));
    // The first press highlights "Ten", the second "Two".
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    // Meanwhile the periodic sync brings a changed catalogue, and the choosers are rebuilt.
    auto changed = catalogue();
    openMenu.changeCatalogue (changed);
    service().setProjectsDocument ("acc-1", changed.dump());
    // A tick queues the syncs, and finishing and settling them brings the changed document into
    // the choosers as in normal running.
    processor.timerCallback();
    finishSyncs (processor);
    settle (view);
    // Together with the next check this confirms the situation being tested: the list changed
    // underneath a menu that still shows the old items.
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), menu) << "the menu is still open";
    ASSERT_NE (itemsOf (chooser), (Items { { 1, "Ten" }, { 2, "Two" }, { 3, "Three" } })) << "the chooser was rebuilt";

    // Picks the highlighted entry of the old menu, whose number may by now belong to another
    // project.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    settle (view);

    // Had the pick been resolved by its number 2 in the new list, the first case would bind "10"
    // and the second "3", the projects that moved into second place. The id behind the entry the
    // user saw decides instead.
    EXPECT_EQ (stored (processor, SessionProperties::selectedProjectId), openMenu.bound);
    // The chooser has to agree with the stored id: it shows "Two" after a successful pick and
    // stays blank when the project is gone.
    EXPECT_EQ (chooser.getText(), juce::String (openMenu.bound).isEmpty() ? juce::String() : juce::String ("Two"));
    view.removeFromDesktop();
}

// Both changes shift the numbering, one by adding an id that sorts before the picked project and
// one by removing that project itself.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    TrackSelectorsOpenMenu,
    ::testing::Values (
        // "1" sorts first: "Two" moves from number 2 to 3, and "Ten" takes number 2.
        OpenMenuCase { "AProjectAddedBeforeIt",
                       [] (json& c) { c["projects"]["1"] = { { "title", "One" }, { "versions", json::object() } }; },
                       "2" },
        // Nothing the user could have meant is left under any number: nothing is bound.
        OpenMenuCase { "TheProjectItNamedDeleted", [] (json& c) { c["projects"].erase ("2"); }, "" }),
    [] (const auto& info) { return std::string (info.param.name); });
