/*
 * Checks how a JSON object of records becomes the numbered entries of a combo box. fromRecords
 * builds the number-to-id map, the visible items and the selection, storedTitleOnly builds a
 * single entry without any record, and addTo puts the result into a juce::ComboBox. Numbers start
 * at 1, and a selection of 0 means that nothing is selected.
 */
#include <gtest/gtest.h>

#include "ui/ChooserContents.h"

namespace
{
    using nlohmann::json;

    std::vector<std::pair<int, juce::String>> itemsOf (const ChooserContents& contents)
    {
        std::vector<std::pair<int, juce::String>> items;

        for (const auto& item : contents.items)
            items.emplace_back (item.number, item.title);

        return items;
    }

    // A bare braced list cannot be an argument of EXPECT_EQ; the call gives it the map type and
    // its parentheses hide the commas from the macro.
    std::map<int, juce::String> ids (std::initializer_list<std::pair<const int, juce::String>> entries) { return entries; }
}

TEST (ChooserContents, NumbersRecordsInTheByteOrderOfTheirIds)
{
    // Parsed in the order 2, 3, 10: listed as 10, 2, 3.
    const auto records = json::parse (R"({"2": {"title": "Two"}, "3": {"title": "Three"}, "10": {"title": "Ten"}})");
    const auto contents = ChooserContents::fromRecords (records, "3", false);

    EXPECT_EQ (contents.ids, ids ({ { 1, "10" }, { 2, "2" }, { 3, "3" } }));
    EXPECT_EQ (itemsOf (contents), (std::vector<std::pair<int, juce::String>> { { 1, "Ten" }, { 2, "Two" }, { 3, "Three" } }));
    EXPECT_EQ (contents.selected, 3);
}

TEST (ChooserContents, RecordsWithoutATextTitleKeepTheirNumberButGetNoItem)
{
    const auto records = json::parse (R"({
        "a": {"title": "Alpha"},
        "b": {"title": ""},
        "c": {"title": 42},
        "d": {},
        "e": "not a record",
        "f": {"title": null},
        "g": {"title": "Golf"}
    })");
    const auto contents = ChooserContents::fromRecords (records, "b", false);

    // Seven records give seven numbers: "g" stays 7 rather than moving up to 2, so a chosen number
    // still leads back to its record through ids.
    EXPECT_EQ (contents.ids.size(), 7u);
    EXPECT_EQ (contents.ids.at (7), "g");
    EXPECT_EQ (itemsOf (contents), (std::vector<std::pair<int, juce::String>> { { 1, "Alpha" }, { 7, "Golf" } }));
    EXPECT_EQ (contents.selected, 2) << "the stored record is selected even without an item";
}

TEST (ChooserContents, SelectsTheOnlyRecordOnlyWhenAskedTo)
{
    const auto one = json::parse (R"({"v-1": {"title": "Demo"}})");

    EXPECT_EQ (ChooserContents::fromRecords (one, {}, true).selected, 1);
    EXPECT_EQ (ChooserContents::fromRecords (one, {}, false).selected, 0);

    const auto two = json::parse (R"({"v-1": {"title": "Demo"}, "v-2": {"title": "Mix"}})");
    // With two records the flag alone decides nothing and the result stays 0; a stored id is still
    // found, "v-2" as number 2.
    EXPECT_EQ (ChooserContents::fromRecords (two, {}, true).selected, 0);
    EXPECT_EQ (ChooserContents::fromRecords (two, "v-2", true).selected, 2);
}

TEST (ChooserContents, AnythingButAnObjectListsNothing)
{
    for (const auto& records : { json(), json::array ({ 1, 2 }), json ("text"), json (7), json::object() })
    {
        // The id "0" and the flag are both given, so an array taken for records by its indices
        // would show up as a selection.
        const auto contents = ChooserContents::fromRecords (records, "0", true);
        EXPECT_TRUE (contents.ids.empty()) << records.dump();
        EXPECT_TRUE (contents.items.empty()) << records.dump();
        EXPECT_EQ (contents.selected, 0) << records.dump();
    }
}

TEST (ChooserContents, AStoredTitleAloneIsItemOneSelected)
{
    const auto contents = ChooserContents::storedTitleOnly ("Night Drive");
    EXPECT_TRUE (contents.ids.empty());
    EXPECT_EQ (itemsOf (contents), (std::vector<std::pair<int, juce::String>> { { 1, "Night Drive" } }));
    EXPECT_EQ (contents.selected, 1);

    const auto empty = ChooserContents::storedTitleOnly ({});
    EXPECT_TRUE (empty.items.empty());
    EXPECT_EQ (empty.selected, 0);
}

TEST (ChooserContents, FillsAChooserAndSelectsAsynchronously)
{
    juce::ComboBox chooser;
    auto notifications = 0;
    chooser.onChange = [&notifications] { ++notifications; };

    const auto records = json::parse (R"({"x": {"title": "Ex"}, "y": {"title": ""}, "z": {"title": "Zed"}})");
    ChooserContents::fromRecords (records, "z", false).addTo (chooser);

    EXPECT_EQ (chooser.getNumItems(), 2);
    // Index 1 is the second entry, "z". Its item id is 3, because "y" uses up number 2 without
    // getting an item.
    EXPECT_EQ (chooser.getItemId (1), 3);
    EXPECT_EQ (chooser.getSelectedId(), 3);
    EXPECT_EQ (notifications, 0) << "listeners hear of the selection later";

    // The change callback is delivered by the message loop, so it cannot run before this call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (notifications, 1);
}
