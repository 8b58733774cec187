/*
 * Checks how a track's items become a gallery order: PictureOrdering picks out the usable pictures
 * and sorts them, and PictureItem reads the fields of a single item. The ordering rules are a
 * table of cases run through one parameterized test that compares galleryOrder() with the expected
 * ids. Two plain tests cover the order in which the pictures are walked and the reading of
 * addresses and description.
 */
#include <gtest/gtest.h>

#include "sync/PictureOrdering.h"

namespace
{
    // Both arguments are JSON values instead of a text and a number, so that cases can pass values
    // of the wrong type.
    nlohmann::json picture (const nlohmann::json& id, const nlohmann::json& position)
    {
        return { { "id", id }, { "type", "picture" }, { "position", position } };
    }
} // namespace

// Standard types only: JUCE's leak detector would count objects that GoogleTest keeps until the process ends.
struct OrderingCase
{
    // Doubles as the suffix of the generated test name, so it must be unique in the table and made
    // of letters and digits, as GoogleTest requires.
    const char* name;
    nlohmann::json items;
    std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of a dump of
// its members.
void PrintTo (const OrderingCase& testCase, std::ostream* out) { *out << testCase.name; }

class PictureOrderingCases : public testing::TestWithParam<OrderingCase>
{
};

// Positions are compared as whole numbers, and equal ones fall back to the order of the item keys.
// The ids expected for "b", "a", "c" at position 5 are therefore first, second, third, in the
// order a, b, c.
TEST_P (PictureOrderingCases, ListsPlaceablePicturesByPosition)
{
    juce::StringArray expected;

    for (const auto& id : GetParam().expected)
        expected.add (id);

    EXPECT_EQ (PictureOrdering (GetParam().items).galleryOrder(), expected);
}

// In the fractions case 2.9 becomes 2 and ties with the plain 2, so key k1 puts "twoPointNine"
// ahead of "two", while -0.9 becomes 0 and comes before 1. Likewise 0.5 becomes 0 and ties with
// false. In the clamping case 1e300 and 18446744073709551615 end at the same upper limit, so their
// keys decide; wrapped into a signed 64-bit number the latter would be -1 and come before "huge".
INSTANTIATE_TEST_SUITE_P (
    PictureOrdering,
    PictureOrderingCases,
    testing::Values (
        OrderingCase { "AscendingPosition",
                       { { "k1", picture ("three", 3) }, { "k2", picture ("one", 1) }, { "k3", picture ("two", 2) } },
                       { "one", "two", "three" } },
        OrderingCase { "FractionsAreCutTowardsZero",
                       { { "k1", picture ("twoPointNine", 2.9) },
                         { "k2", picture ("two", 2) },
                         { "k3", picture ("minus", -0.9) },
                         { "k4", picture ("one", 1) } },
                       { "minus", "one", "twoPointNine", "two" } },
        OrderingCase { "BooleansCountAsOneAndZero",
                       { { "k1", picture ("true", true) }, { "k2", picture ("false", false) }, { "k3", picture ("half", 0.5) } },
                       { "false", "half", "true" } },
        OrderingCase { "EqualPositionsKeepKeyOrder",
                       { { "b", picture ("second", 5) }, { "a", picture ("first", 5) }, { "c", picture ("third", 5) } },
                       { "first", "second", "third" } },
        OrderingCase { "ItemsOfOtherTypesAreIgnored",
                       { { "k1", picture ("p", 1) },
                         { "k2", { { "id", "n" }, { "type", "note" }, { "position", 0 } } },
                         { "k3", { { "id", "u" }, { "position", 0 } } } },
                       { "p" } },
        OrderingCase { "UnplaceablePicturesAreSkipped",
                       { { "k1", picture (7, 1) },
                         { "k2", picture ("text", "1") },
                         { "k3", picture ("null", nullptr) },
                         { "k4", { { "id", "none" }, { "type", "picture" } } },
                         { "k5", picture ("array", { 1 }) },
                         { "k6", picture ("ok", 2) } },
                       { "ok" } },
        OrderingCase {
            "ItemsThatAreNoObjectsAreSkipped", { { "k1", 5 }, { "k2", "picture" }, { "k3", picture ("ok", 1) } }, { "ok" } },
        OrderingCase { "HugeNumbersAreClamped",
                       { { "k1", picture ("huge", 1e300) },
                         { "k2", picture ("unsigned", 18446744073709551615ull) },
                         { "k3", picture ("tiny", -1e300) } },
                       { "tiny", "huge", "unsigned" } },
        OrderingCase { "ItemsThatAreNoObjectHoldNothing", nlohmann::json::array ({ picture ("p", 1) }), {} },
        OrderingCase { "EmptyItems", nlohmann::json::object(), {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PictureOrdering, WalksItemsInCodePointOrderOfTheirKeys)
{
    // The keys begin with the bytes 0x5a, 0x61 and 0xc3, and UTF-8 bytes compared as unsigned
    // values sort like code points. Compared as signed values, 0xc3 would be negative and the
    // accented key would come first.
    const nlohmann::json items {
        { "\xc3\xa9", picture ("accent", 1) }, { "Z", picture ("upper", 1) }, { "a", picture ("lower", 1) }
    };

    const PictureOrdering ordering (items);
    juce::StringArray walked;

    for (const auto& item : ordering.pictures())
        walked.add (item.id);

    EXPECT_EQ (walked, juce::StringArray ({ "upper", "lower", "accent" }));
}

TEST (PictureItem, TakesAddressesAndDescriptionOnlyWhenTheyAreText)
{
    auto item = picture ("p", 1);
    // One address is text and the other a number, which shows that each is judged by itself: the
    // bad one comes out empty without spoiling the good one.
    item["url"] = { { "plugin", "http://host/small.png" }, { "full", 12 } };
    item["description"] = "A description";

    auto read = PictureItem::read (item);
    // Stops the test here on an empty optional, which the lines below must not dereference.
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->pluginAddress, "http://host/small.png");
    EXPECT_TRUE (read->fullSizeAddress.isEmpty());
    EXPECT_EQ (read->description, juce::String ("A description"));

    // Null, a number and an object all leave the description unset, which is distinct from an
    // empty text.
    for (const auto& other : { nlohmann::json(), nlohmann::json (5), nlohmann::json::object() })
    {
        item["description"] = other;
        // A url that is plain text has no "plugin" entry to read, yet the item as a whole is still
        // accepted.
        item["url"] = "http://host/not-an-object";
        read = PictureItem::read (item);
        ASSERT_TRUE (read.has_value());
        EXPECT_FALSE (read->description.has_value());
        EXPECT_TRUE (read->pluginAddress.isEmpty());
    }
}
