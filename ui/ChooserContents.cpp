/*
 * Builds what a chooser lists as a plain value, from a JSON object of records or from a bare
 * stored title, without touching a component. addTo() then writes that value into a combo box; it
 * appends and clears nothing, so a refill has to empty the chooser first.
 */
#include "ui/ChooserContents.h"

#include "sync/JsonMembers.h"
#include "ui/look/ShownText.h"

ChooserContents ChooserContents::fromRecords (const nlohmann::json& records,
                                              const juce::String& storedId,
                                              bool selectSingleRecord)
{
    ChooserContents contents;

    if (! records.is_object())
        return contents;

    // size() also counts records without a drawable title: of two records, one untitled, the other
    // is not selected on its own.
    const auto onlyOne = selectSingleRecord && records.size() == 1;
    auto number = 0;

    for (const auto& [key, record] : records.items())
    {
        // Counted before the title is looked at: titles "A", "", "C" give items 1 and 3, but ids
        // for 1, 2 and 3.
        ++number;
        const auto id = juce::String::fromUTF8 (key.c_str(), static_cast<int> (key.size()));
        contents.ids[number] = id;

        // A chooser item needs text: a record without a title, or with none that is drawn,
        // keeps its number but is not listed.
        if (const auto title = ShownText::line (titleOf (record)); title.isNotEmpty())
            contents.items.push_back ({ number, title });

        if (id == storedId || onlyOne)
            contents.selected = number;
    }

    return contents;
}

ChooserContents ChooserContents::storedTitleOnly (const juce::String& storedTitle)
{
    ChooserContents contents;

    if (const auto title = ShownText::line (storedTitle); title.isNotEmpty())
    {
        contents.items.push_back ({ 1, title });
        contents.selected = 1;
    }

    return contents;
}

juce::String ChooserContents::titleOf (const nlohmann::json& record)
{
    return JsonMembers::text (JsonMembers::read (record, "title")).value_or (juce::String());
}

void ChooserContents::addTo (juce::ComboBox& chooser) const
{
    for (const auto& item : items)
        chooser.addItem (item.title, item.number);

    // With 0 the chooser's selection is left alone and nothing is announced.
    if (selected != 0)
        chooser.setSelectedId (selected, juce::sendNotificationAsync);
}
