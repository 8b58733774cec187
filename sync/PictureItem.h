#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>

/**
    One picture of a track, as read from an item of the projects document.

    Only items of type "picture" whose "id" is a string and whose "position" is a number
    or a boolean can be placed in the gallery; every other item reads as nothing.
    Addresses and the description are taken only when they are strings.
*/
struct PictureItem
{
    juce::String id;
    juce::int64 position = 0;

    /** "url"."plugin", or empty when it is not a string. */
    juce::String pluginAddress;

    /** "url"."full", or empty when it is not a string. */
    juce::String fullSizeAddress;

    std::optional<juce::String> description;

    /** The picture an item describes, or nothing when the item is no placeable picture. */
    static std::optional<PictureItem> read (const nlohmann::json& item);

    /** Whether the item is an object whose "type" is "picture". */
    static bool isPicture (const nlohmann::json& item);

    /** A position as the gallery orders it: fractions cut towards zero, true and false
        as 1 and 0; nothing for other types. Numbers beyond 64 bits are clamped. */
    static std::optional<juce::int64> readPosition (const nlohmann::json& value);

    /** The text of a member path such as "url"."full", or empty when it is not a string. */
    static juce::String readText (const nlohmann::json& item, std::initializer_list<const char*> path);
};
