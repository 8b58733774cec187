/*
 * Drives the gallery's control strip as a user would and reads back what it shows: counter, date,
 * description and buttons. A test first has the picture service hold a track, which binds and
 * refreshes the processor, then opens the controls and, where needed, the gallery picture beside
 * them. Clicks and restored sessions change the selected image index, and settling the components
 * afterwards brings the display up to date before it is read. Later tests follow an address out to
 * a real child process and a session too large to be stored whole.
 */
#include <gtest/gtest.h>

#include "helpers/GalleryInspection.h"
#include "helpers/JucePrinters.h"
#include "helpers/PictureServiceTest.h"
#include "helpers/StateChunk.h"
#include "net/InputLimits.h"
#include "net/WebBrowser.h"
#include "ui/look/ShownText.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace GalleryInspection;
using nlohmann::json;

namespace
{
    // Holds the components under test on top of the processor and the service. Call holdPictures
    // before openControls, and openControls before click or any of the readers, since those
    // dereference the controls. The gallery is optional, but shownPicture needs openGallery first.
    class GalleryControlsTest : public PictureServiceTest
    {
    protected:
        /** A track with one picture per entry: its id, and members that replace the item's defaults.
            The service keys items by item ids of their own, unless pictureIdKeys is set. */
        void holdPictures (const std::vector<std::pair<std::string, json>>& pictures, bool pictureIdKeys = true)
        {
            std::vector<json> items;
            auto position = 0;

            for (const auto& [id, members] : pictures)
            {
                // Positions count from 1 in the order of the list.
                auto item = pictureItem (id, ++position, addPicture (id), "About " + id);

                // Each member replaces the default of that name whole, not merged: a test that
                // gives "url" has to supply both "plugin" and "full". An entry written as {}
                // leaves the defaults alone.
                for (const auto& [name, value] : members.items())
                    item[name] = value;

                items.push_back (item);
            }

            auto keyed = json::object();

            // A json object sorts its keys, so the list's order survives only in the positions.
            // With pictureIdKeys unset, picture "a" is found under "item-a".
            for (const auto& item : items)
                keyed[pictureIdKeys ? item["id"].get<std::string>() : "item-" + item["id"].get<std::string>()] = item;

            // The track is put on the service before the processor is bound and refreshed. The
            // wait lets a test start with the refresh finished.
            setTrack (keyed);
            bind();
            refreshPicturesAndWait (processor);
        }

        GalleryControlsComponent& openControls()
        {
            controls = std::make_unique<GalleryControlsComponent> (processor.pictures, processor.binding);
            // The layout test's expected rectangles are worked out from this size.
            controls->setBounds (0, 0, 800, 115);
            // Addresses are recorded instead of opened, so a click starts no browser.
            controls->openInBrowser = [this] (const juce::String& address) { opened.add (address); };
            settle (*controls);
            return *controls;
        }

        juce::DrawableButton* button (const char* name)
        {
            return ComponentTesting::findNamedChild<juce::DrawableButton> (*controls, name);
        }

        DescriptionView* description() { return ComponentTesting::findChild<DescriptionView> (*controls); }

        void click (const char* name)
        {
            auto* target = button (name);
            // A failed ASSERT leaves only this helper, not the test: a hidden button is reported
            // and not clicked, and the test goes on.
            ASSERT_TRUE (isShown (target)) << name;
            // JUCE posts the click as a message, so it has not taken effect when this returns;
            // settling afterwards lets it run.
            target->triggerClick();
            settle (*controls);
        }

        juce::String counter() { return shownText (counterLabel (*controls)); }
        juce::String date() { return shownText (dateLabel (*controls)); }

        // A hidden description reads as empty, so an empty result does not tell hidden from blank.
        // Tests that care look at the view's own text.
        juce::String shownDescription() { return isShown (description()) ? description()->getText() : juce::String(); }

        /** The gallery picture beside the controls, as the editor places them. */
        void openGallery()
        {
            gallery = std::make_unique<GalleryPictureComponent> (processor.pictures, processor.reductions, processor.binding);
            gallery->setBounds (0, 0, 800, 400);
            settle (*gallery);
        }

        /** The id of the picture the gallery shows, whichever of its sizes. */
        juce::String shownPicture()
        {
            settle (*gallery);
            auto* picture = zoomedImage (*gallery);

            if (! isShown (picture))
                return {};

            // A full-size picture's key is its id behind a prefix, and a smaller size's key is the
            // id itself. Dropping the prefix gives the same id for both.
            const auto key = picture->imageKey;
            return key.startsWith (GalleryPictureComponent::fullSizeKeyPrefix)
                       ? key.substring (juce::String (GalleryPictureComponent::fullSizeKeyPrefix).length())
                       : key;
        }

        /** Brings back this session with "imageIndex" as a chunk could carry it: any text at all. */
        void restoreWithImageIndex (const juce::String& text)
        {
            // Saves the current session, rewrites one attribute in its XML and loads the result.
            // Going through the XML lets the index be text that no integer property could hold,
            // such as "last" or a number of twenty digits.
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            auto xml = StateChunk::element (chunk);
            ASSERT_NE (xml, nullptr);
            xml->setAttribute (SessionProperties::imageIndex, text);
            const auto edited = StateChunk::fromXml (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            processor.setStateInformation (edited.getData(), static_cast<int> (edited.getSize()));
            settle (*controls);
        }

        void TearDown() override
        {
            // The components were built on the processor's pictures and binding, so they go while
            // the processor still exists.
            gallery.reset();
            controls.reset();
        }

        std::unique_ptr<GalleryControlsComponent> controls;
        std::unique_ptr<GalleryPictureComponent> gallery;
        juce::StringArray opened;
    };
}

TEST_F (GalleryControlsTest, CountsThePicturesAndWrapsAroundBothWays)
{
    holdPictures ({ { "a", {} }, { "b", {} }, { "c", {} }, { "d", {} }, { "e", {} } });
    openControls();

    EXPECT_EQ (counter(), "1 / 5");
    EXPECT_EQ (counterLabel (*controls)->getJustificationType(), juce::Justification::centred);

    // Back from the first of five wraps to the last. The counter counts from 1 and the stored
    // index from 0, so "5 / 5" is index 4.
    click ("prevButton");
    EXPECT_EQ (counter(), "5 / 5");
    EXPECT_EQ (imageIndex(), 4);

    click ("nextButton");
    EXPECT_EQ (counter(), "1 / 5");

    click ("nextButton");
    EXPECT_EQ (counter(), "2 / 5");
}

TEST_F (GalleryControlsTest, FindsThePictureItemUnderAKeyOfItsOwn)
{
    holdPictures ({ { "a", { { "inserted_at", "2024-03-05T14:07:09.000Z" } } } }, false);
    openControls();

    // The date and the browser button both come from the item, so they appear only if it was found
    // although its key is not the picture's id.
    EXPECT_EQ (date(), "Added: 5 Mar 2024 2:07:09pm");
    EXPECT_TRUE (isShown (button ("externalButton")));
}

TEST_F (GalleryControlsTest, OnePictureStillOffersTheStepButtons)
{
    holdPictures ({ { "a", {} } });
    openControls();

    // Stepping among one picture lands on the same one. The click itself checks that the button is
    // shown.
    click ("nextButton");
    EXPECT_EQ (counter(), "1 / 1");
    click ("prevButton");
    EXPECT_EQ (counter(), "1 / 1");
}

struct DateCase
{
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Kept as json rather than text, so that a case can carry null, a number or an object.
    json insertedAt;
    juce::String shown; // empty: no date shown
};

// Makes GoogleTest print a case by its name instead of dumping its bytes.
void PrintTo (const DateCase& testCase, std::ostream* out) { *out << testCase.name; }

class GalleryControlsDate : public GalleryControlsTest,
                            public ::testing::WithParamInterface<DateCase>
{
};

TEST_P (GalleryControlsDate, ShowsWhenThePictureWasAdded)
{
    const auto& dateCase = GetParam();
    holdPictures ({ { "a", { { "inserted_at", dateCase.insertedAt } } } });
    openControls();

    EXPECT_EQ (date(), dateCase.shown);
    EXPECT_EQ (counter(), "1 / 1") << "the rest is shown whatever the date";

    // An empty expected text means no date is shown, so there is no style to check.
    if (dateCase.shown.isNotEmpty())
    {
        EXPECT_EQ (dateLabel (*controls)->getFont().getHeight(), 12.0f);
        EXPECT_EQ (dateLabel (*controls)->getJustificationType(), juce::Justification::centred);
    }
}

// Midnight and noon are the hours where a twelve-hour clock is not simply the hour less twelve:
// 00:05 shows as 12:05am and 12:00 as 12:00pm. Null, a number and an object are not text and show
// no date, even when the number could be read as a time.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    GalleryControlsDate,
    ::testing::Values (
        DateCase { "Afternoon", "2024-03-05T14:07:09.000Z", "Added: 5 Mar 2024 2:07:09pm" },
        DateCase { "JustAfterMidnight", "2024-12-31T00:05:00", "Added: 31 Dec 2024 12:05:00am" },
        DateCase { "Noon", "2023-07-01T12:00:00Z", "Added: 1 Jul 2023 12:00:00pm" },
        // A text that is no date shows the start of the epoch, in local time.
        DateCase { "NotADate", "last week", "Added: " + juce::Time (0).toString (true, true, true, false) },
        DateCase { "Null", nullptr, "" },
        DateCase { "Number", 1709647629, "" },
        DateCase { "Object", json::object ({ { "date", "2024-03-05" } }), "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (GalleryControlsTest, ShowsTheDescriptionOfPicturesThatHaveOne)
{
    // "b" has a null description and "c" a number, so both count as having none. "d" comes after
    // them to show that the view returns once hidden.
    holdPictures ({ { "a", {} }, { "b", { { "description", nullptr } } }, { "c", { { "description", 17 } } }, { "d", {} } });
    openControls();

    EXPECT_EQ (shownDescription(), "About a");
    EXPECT_FALSE (description()->getWantsKeyboardFocus()) << "only read: the keyboard goes from the picture to the buttons";

    click ("nextButton");
    EXPECT_EQ (shownDescription(), "");
    click ("nextButton");
    EXPECT_EQ (shownDescription(), "");
    click ("nextButton");
    EXPECT_EQ (shownDescription(), "About d");
}

TEST_F (GalleryControlsTest, TheBrowserButtonOpensTheFullSizeAddress)
{
    // "b", "c" and "d" keep a plug-in-size image, so they are still counted and stepped to, but
    // their full address is null, a number or an array rather than text.
    holdPictures ({ { "a", {} },
                    { "b", { { "url", { { "plugin", addPicture ("b") }, { "full", nullptr } } } } },
                    { "c", { { "url", { { "plugin", addPicture ("c") }, { "full", 404 } } } } },
                    { "d", { { "url", { { "plugin", addPicture ("d") }, { "full", json::array ({ "x" }) } } } } } });
    openControls();

    ASSERT_TRUE (isShown (button ("externalButton")));
    click ("externalButton");
    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].startsWith (juce::String (service().baseUrl()) + "/files/a")) << opened[0];

    // Each pass steps one picture on, from "a" to "d". The count of opened addresses has to stay
    // at the one that "a" added.
    for (const auto* step : { "b", "c", "d" })
    {
        click ("nextButton");
        EXPECT_FALSE (isShown (button ("externalButton"))) << step;
        EXPECT_NE (date(), "") << "the date stays: " << step;

        // A click that arrives before the hiding paint does nothing.
        controls->openOriginalPicture();
        EXPECT_EQ (opened.size(), 1) << step;
    }
}

TEST_F (GalleryControlsTest, WithoutPicturesEverythingIsHiddenAndTheDescriptionEmptied)
{
    holdPictures ({ { "a", {} }, { "b", {} } });
    openControls();
    ASSERT_TRUE (isShown (description()));

    // The pictures go while the controls stay open, so the controls have to clear what they
    // already show.
    processor.clearPictures();
    settle (*controls);

    for (const auto* name : { "prevButton", "nextButton", "externalButton" })
        EXPECT_FALSE (isShown (button (name))) << name;

    EXPECT_EQ (counter(), "");
    EXPECT_EQ (date(), "");
    // Read from the view itself, since shownDescription would give an empty text for a view that
    // is merely hidden.
    EXPECT_EQ (description()->getText(), "");
}

TEST_F (GalleryControlsTest, ALongDescriptionIsBrokenIntoLinesAndScrollsAShortOneFits)
{
    // 52 characters repeated 40 times make 2080, far more than fits in a strip 115 pixels high.
    const std::string longText = juce::String::repeatedString ("A long description of the picture, word after word. ", 40).toStdString();
    holdPictures ({ { "a", { { "description", longText } } }, { "b", {} } });
    openControls();
    ASSERT_TRUE (isShown (description()));

    EXPECT_EQ (description()->getText(), ShownText::lines (longText));
    EXPECT_TRUE (description()->scrollBar().isVisible()) << "taller than the strip";

    click ("nextButton");
    EXPECT_EQ (description()->getText(), "About b");
    EXPECT_FALSE (description()->scrollBar().isVisible()) << "one line fits";
}

TEST_F (GalleryControlsTest, AnIndexOutsideThePicturesShowsTheFirstPicture)
{
    holdPictures ({ { "a", {} }, { "b", {} } });
    openControls();

    // With two pictures the valid indexes are 0 and 1. Clamping 6 to the nearest would show "2 /
    // 2"; the first picture is expected instead.
    setImageIndex (6);
    settle (*controls);

    EXPECT_EQ (counter(), "1 / 2");
    EXPECT_EQ (date(), "Added: 5 Mar 2024 2:07:09pm");
    EXPECT_TRUE (isShown (button ("externalButton")));
    ASSERT_TRUE (isShown (description()));
    EXPECT_EQ (description()->getText(), "About a");
}

TEST_F (GalleryControlsTest, LaysTheDescriptionOutLeftAndTheControlsInARightColumn)
{
    holdPictures ({ { "a", {} } });
    openControls();

    // The 800 pixels divide into a margin of 5, the description up to 585, a gap of 5 and a column
    // of 210 from 590 to the right edge.
    EXPECT_EQ (description()->getBounds(), juce::Rectangle<int> (5, 0, 580, 115));

    const auto column = juce::Rectangle<int> (590, 0, 210, 115);

    for (auto* child : { static_cast<juce::Component*> (button ("prevButton")),
                         static_cast<juce::Component*> (counterLabel (*controls)),
                         static_cast<juce::Component*> (button ("nextButton")),
                         static_cast<juce::Component*> (dateLabel (*controls)),
                         static_cast<juce::Component*> (button ("externalButton")) })
        EXPECT_TRUE (column.contains (child->getBounds())) << child->getBounds().toString();

    EXPECT_LT (button ("prevButton")->getX(), counterLabel (*controls)->getX());
    EXPECT_LT (counterLabel (*controls)->getRight(), button ("nextButton")->getX());
    // The date spans 44 to 66 from the top and the button 76 to 96, so the two rows do not overlap
    // and both end within the height of 115.
    EXPECT_EQ (dateLabel (*controls)->getBounds(), juce::Rectangle<int> (590, 44, 210, 22));
    EXPECT_EQ (button ("externalButton")->getBounds(), juce::Rectangle<int> (590, 76, 210, 20));
}

TEST_F (GalleryControlsTest, EveryPictureWithAnImageIsReachedInOrderPastThoseWhoseFileFailed)
{
    // Both addresses lead to a missing file, so the item is listed in the track but no size of it
    // can be loaded.
    const auto failed = [this] (const std::string& id) { return json { { "url", { { "plugin", missingPictureAddress (id) }, { "full", missingPictureAddress (id) } } } }; };

    // Failed pictures stand before, between and after the good ones. Six items are listed, yet the
    // counter has to say 3 and start on "a", the second item.
    holdPictures ({ { "w", failed ("w") }, { "a", {} }, { "x", failed ("x") }, { "b", {} }, { "y", failed ("y") }, { "c", {} } });
    openControls();
    openGallery();

    struct Step
    {
        const char* action;
        const char* counter;
        const char* picture;
    };

    // Goes forward past the end and then back past the start, so the failed pictures at both ends
    // are skipped in each direction.
    for (const auto& step : { Step { "open", "1 / 3", "a" },
                              Step { "nextButton", "2 / 3", "b" },
                              Step { "nextButton", "3 / 3", "c" },
                              Step { "nextButton", "1 / 3", "a" },
                              Step { "prevButton", "3 / 3", "c" },
                              Step { "prevButton", "2 / 3", "b" } })
    {
        SCOPED_TRACE (juce::String (step.action) + " to " + step.picture);

        // The first step only looks at the state after opening.
        if (juce::String (step.action) != "open")
            click (step.action);

        // The counter, the picture, its description, its date and its item all name the same picture.
        EXPECT_EQ (counter(), step.counter);
        EXPECT_EQ (shownPicture(), step.picture);
        EXPECT_EQ (shownDescription(), juce::String ("About ") + step.picture);
        EXPECT_EQ (date(), "Added: 5 Mar 2024 2:07:09pm");
        EXPECT_EQ (processor.currentPicture()["id"], step.picture);
    }
}

struct ChunkIndexCase
{
    const char* name;
    const char* imageIndex; // the text a session chunk carries
    int shown;              // which of the three pictures is shown (from 1)
    // Counted from 1 like shown, after a single "next" from the restored state.
    int afterNext;
    // Counted from 1, after a single "previous" from a fresh restore, not from where "next" ended.
    int afterPrevious;
};

void PrintTo (const ChunkIndexCase& testCase, std::ostream* out) { *out << testCase.name; }

class GalleryControlsChunkIndex : public GalleryControlsTest,
                                  public ::testing::WithParamInterface<ChunkIndexCase>
{
};

TEST_P (GalleryControlsChunkIndex, AnyNumberAChunkCarriesShowsAPictureAndStepsWithinThePictures)
{
    const auto& chunkCase = GetParam();
    holdPictures ({ { "a", {} }, { "b", {} }, { "c", {} } });
    openControls();
    openGallery();
    const juce::StringArray ids { "a", "b", "c" };

    // Takes the number as the counter shows it, from 1. The counter, the gallery, the description
    // and the processor must all agree on that picture.
    const auto expectShown = [&] (int number) {
        const auto id = ids[number - 1];
        EXPECT_EQ (counter(), juce::String (number) + " / 3");
        EXPECT_EQ (shownPicture(), id);
        EXPECT_EQ (shownDescription(), "About " + id);
        EXPECT_EQ (processor.currentPicture()["id"], id.toStdString());
    };

    restoreWithImageIndex (chunkCase.imageIndex);
    {
        SCOPED_TRACE ("restored");
        expectShown (chunkCase.shown);
    }

    // A step always writes an index of a picture, whatever the chunk carried.
    click ("nextButton");
    {
        SCOPED_TRACE ("next");
        expectShown (chunkCase.afterNext);
        // The stored index is one less than the number shown. For the text "3" the first picture
        // is shown, and "next" shows the second and stores 1.
        EXPECT_EQ (imageIndex(), chunkCase.afterNext - 1);
    }

    // The click above replaced the index, so the chunk's text is put back before stepping the
    // other way.
    restoreWithImageIndex (chunkCase.imageIndex);
    click ("prevButton");
    {
        SCOPED_TRACE ("previous");
        expectShown (chunkCase.afterPrevious);
        EXPECT_EQ (imageIndex(), chunkCase.afterPrevious - 1);
    }
}

// Indexes in the text count from 0: "2" is the third picture, "next" wraps to 1 and "previous"
// gives 2. Numbers outside go to the first picture rather than wrapping or clamping: "-1" would
// wrap to the third, and 2147483647 leaves 1 when divided by 3, which would be the second. "1.9"
// and "1e9" are both read as 1.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    GalleryControlsChunkIndex,
    ::testing::Values (
        ChunkIndexCase { "Second", "1", 2, 3, 1 },
        ChunkIndexCase { "Last", "2", 3, 1, 2 },
        // Outside the pictures, whatever the number, the gallery starts on the first one.
        ChunkIndexCase { "OnePastTheLast", "3", 1, 2, 3 },
        ChunkIndexCase { "LargestInt", "2147483647", 1, 2, 3 },
        ChunkIndexCase { "SmallestInt", "-2147483648", 1, 2, 3 },
        ChunkIndexCase { "MinusOne", "-1", 1, 2, 3 },
        ChunkIndexCase { "BeyondTheIntRange", "99999999999999999999", 1, 2, 3 },
        ChunkIndexCase { "BelowTheIntRange", "-99999999999999999999", 1, 2, 3 },
        ChunkIndexCase { "JustBeyondTheIntRange", "2147483648", 1, 2, 3 },
        // Texts are read as their leading number, as the host's other numbers are.
        ChunkIndexCase { "LeadingBlanks", "  2", 3, 1, 2 },
        ChunkIndexCase { "Fraction", "1.9", 2, 3, 1 },
        ChunkIndexCase { "Exponent", "1e9", 2, 3, 1 },
        ChunkIndexCase { "NoNumber", "last", 1, 2, 3 },
        ChunkIndexCase { "Empty", "", 1, 2, 3 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (GalleryControlsTest, OnlyWebAddressesAreOpenedInTheBrowser)
{
    // All three full addresses are text, so here it is the scheme that decides: file and
    // javascript are refused, https is opened.
    holdPictures ({ { "a", { { "url", { { "plugin", addPicture ("a") }, { "full", "file:///etc/passwd" } } } } },
                    { "b", { { "url", { { "plugin", addPicture ("b") }, { "full", "javascript:alert(1)" } } } } },
                    { "c", { { "url", { { "plugin", addPicture ("c") }, { "full", "https://example.com/c.png" } } } } } });
    openControls();

    for (const auto* step : { "a", "b" })
    {
        // Called directly rather than by a click, so the check on the address is tested whether or
        // not the button is shown.
        controls->openOriginalPicture();
        EXPECT_TRUE (opened.isEmpty()) << step;
        click ("nextButton");
    }

    controls->openOriginalPicture();
    EXPECT_EQ (opened, juce::StringArray ({ "https://example.com/c.png" }));
}

TEST_F (GalleryControlsTest, AnAddressReachesTheBrowserAsOneArgumentThatNoShellSees)
{
    // A stand-in for the desktop's opener, first on PATH, that records the arguments it gets.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("arguments");
    const auto ranCommand = folder.getChildFile ("ran");
    const auto opener = folder.getChildFile ("xdg-open");
    // It also notes whether a file the host holds open reached it. Found by what the
    // descriptor points at, not by its number: the shell keeps its script open on a
    // descriptor of its own, which may have the number the host's had.
    const auto held = folder.getChildFile ("held");
    ASSERT_TRUE (held.create());
    // Opened without the close-on-exec flag, so a child process would inherit it unless the launch
    // prevents that.
    const int hostDescriptor = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    // Descriptors 0 to 2 are the standard streams, so this one is known to be an extra.
    ASSERT_GE (hostDescriptor, 3);
    const auto inherited = folder.getChildFile ("inherited");
    // The script writes the number of arguments and then each on its own line. It writes under
    // another name and renames at the end, because the test waits only for the record to exist and
    // could otherwise read half of it.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nfor f in /proc/$$/fd/*; do [ \"$(readlink \"$f\")\" = '" + held.getFullPathName() + "' ] && touch '"
                                             + inherited.getFullPathName() + "'; done\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".part'\nmv '"
                                             + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // The folder's name holds only an address's own characters, so it appears as it is.
    const auto touch = "touch " + ranCommand.getFullPathName();
    // Holds what a shell would act on: a command substitution, backticks, quotes and semicolons,
    // each around a command that would create the "ran" file. The space, the accented letter, the
    // valid escape %41 and the incomplete %zz test the encoding.
    const auto hostile = "https://example.com/$(" + touch + ")/`" + touch + "`/\"; " + touch + "; \"/a b" + juce::String::fromUTF8 ("\xc3\xa9") + "%41%zz.jpg";
    holdPictures ({ { "a", { { "url", { { "plugin", addPicture ("a") }, { "full", hostile.toStdString() } } } } } });
    openControls();
    // Puts the real launcher in place of the recorder that openControls set.
    controls->openInBrowser = [] (const juce::String& address) { WebBrowser::open (address); };

    click ("externalButton");
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // The opener runs as a process of its own, so the test polls for its record, for ten seconds
    // at most.
    while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    // Everything outside an address's characters percent-encoded; "$()" are an address's own.
    const auto path = ranCommand.getFullPathName();
    ASSERT_TRUE (path.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/_.-")) << path;
    // A space becomes %20, a backtick %60, a quote %22 and the accented letter its two bytes
    // %C3%A9. %41 is already an escape and stays, while the percent sign of %zz is encoded as %25.
    const auto expected = "https://example.com/$(touch%20" + path + ")/%60touch%20" + path + "%60/%22;%20touch%20" + path + ";%20%22/a%20b%C3%A9%41%25zz.jpg";
    // The first line is the number of arguments. An address split at its spaces would give more
    // than 1.
    EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trimEnd()), juce::StringArray (juce::String ("1"), expected));
    EXPECT_FALSE (ranCommand.exists());
    EXPECT_FALSE (inherited.exists()) << "the host's open files reached the browser";
    ::close (hostDescriptor);
    // The folder still holds the script and its records, so it has to be removed together with its
    // contents.
    folder.deleteRecursively();
}

// The number of files follows from the archive limit. With a limit of 400 and files of 100 bytes,
// 400 * 3 / 4 / 100 gives 3 files that fit; two more make 5, whose base64 text takes about 667.
// The division rounds down, so one extra might only just pass the limit, and the second makes sure
// by a whole file.
TEST_F (GalleryControlsTest, ATrackTooLargeForTheSessionKeepsItsBindingAndTheFirstPicturesAndSaysSo)
{
    // Files that do not compress, each within what a plug-in-size file may be, together more
    // than a session may hold.
    juce::Image noise (juce::Image::RGB, 2300, 2300, false);
    {
        juce::Image::BitmapData pixels (noise, juce::Image::BitmapData::writeOnly);
        // A fixed seed gives the same pixels, and so the same file size, on every run.
        juce::Random random (42);

        for (int y = 0; y < pixels.height; ++y)
            random.fillBitsRandomly (pixels.getLinePointer (y), static_cast<size_t> (pixels.width * pixels.pixelStride));
    }

    juce::MemoryOutputStream encoded;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (noise, encoded));
    const std::string file (static_cast<const char*> (encoded.getData()), encoded.getDataSize());
    // A file over the limit for a single picture would test that limit instead of the one for the
    // session.
    ASSERT_LT (static_cast<juce::int64> (file.size()), InputLimits::maximumPluginPictureBytes);

    // Base64 makes four bytes of three: two files more than the archive may hold.
    const auto count = static_cast<int> (InputLimits::maximumArchiveBytes * 3 / 4 / static_cast<juce::int64> (file.size())) + 2;
    std::vector<json> items;
    juce::StringArray ids;

    for (int i = 1; i <= count; ++i)
    {
        const auto id = "p" + std::to_string (i);
        // Every picture has the same bytes but an address of its own.
        items.push_back (pictureItem (id, i, service().addPictureFile (id + ".png", file, "image/png")));
        ids.add (id);
    }

    setTrack (itemsOf (items));
    bind();
    refreshPicturesAndWait (processor);
    // All of them are held in memory; the limit concerns only what the saved session can carry.
    ASSERT_EQ (processor.numPicturesWithImage(), count);
    EXPECT_TRUE (processor.sessionArchiveLeavesPicturesOut());

    openControls();
    auto* note = ComponentTesting::findNamedChild<juce::Label> (*controls, "notStoredNote");
    ASSERT_TRUE (isShown (note));
    EXPECT_EQ (shownText (note), GalleryControlsComponent::notStoredText);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // The chunk as a whole has a limit of its own, which must hold although the pictures exceed
    // the archive's.
    EXPECT_LE (static_cast<juce::int64> (saved.getSize()), InputLimits::maximumSessionChunkBytes);

    VolsnapPluginAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // Checked before any refresh, so the selected track can only have come from the chunk.
    EXPECT_EQ (SessionProperties::readText (reopened.valueTreeState.state, SessionProperties::selectedTrackId), trackId);

    refreshPicturesAndWait (reopened);
    // The order lists every picture of the track, including those without an image, so leaving
    // image files out loses no entry.
    EXPECT_EQ (reopened.pictureOrder, ids);
    // Some images but not all: the archive was cut down, neither dropped whole nor stored in full.
    EXPECT_GT (reopened.numPicturesWithImage(), 0);
    EXPECT_LT (reopened.numPicturesWithImage(), count);
    EXPECT_EQ (reopened.pictureKeys.count ("p1"), 1u) << "the gallery's first pictures are the ones kept";
}
