#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include <map>
#include <vector>

/**
    What one chooser of the track selectors lists: its items, the id behind each item
    number, and the item to select.

    Item numbers follow the iteration order of the records' ids (ascending byte order),
    starting at 1. Every record gets a number and an id, also one whose title is empty
    or no text at all; only records with a text title that draws something get a visible
    item.
    Number 0 means that nothing is selected.
*/
struct ChooserContents
{
    struct Item
    {
        int number;

        /** The record's title as it is drawn (ShownText::line); the record keeps its own. */
        juce::String title;
    };

    /** Item number to record id; also the numbers of records without an item. */
    std::map<int, juce::String> ids;

    /** The visible items, in item-number order. */
    std::vector<Item> items;

    /** The item to select, 0 for none. */
    int selected = 0;

    /** The records of a JSON object keyed by id. The record whose id is storedId is
        selected, and so is the only record when selectSingleRecord is set and there is
        exactly one. Anything but an object lists nothing. */
    static ChooserContents fromRecords (const nlohmann::json& records,
                                        const juce::String& storedId,
                                        bool selectSingleRecord);

    /** The stored title alone, selected, with no id behind it: what a chooser shows of a
        stored binding while there is no projects document. Empty for a title that draws nothing. */
    static ChooserContents storedTitleOnly (const juce::String& storedTitle);

    /** The text of a record's "title", or empty when it is absent or not a string. */
    static juce::String titleOf (const nlohmann::json& record);

    /** Adds the items to the chooser and selects, notifying its listeners asynchronously. */
    void addTo (juce::ComboBox& chooser) const;
};
