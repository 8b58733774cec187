/*
 * Reads one JSON item into a PictureItem without trusting its shape. read() demands the type, a
 * string id and a usable position, and gives nothing if one is missing; addresses that cannot be
 * read merely stay empty.
 */
#include "sync/PictureItem.h"

#include "sync/JsonMembers.h"

#include <cmath>
#include <limits>

bool PictureItem::isPicture (const nlohmann::json& item)
{
    if (! item.is_object())
        return false;

    const auto type = item.find ("type");
    return type != item.end() && type->is_string() && type->get_ref<const std::string&>() == "picture";
}

std::optional<juce::int64> PictureItem::readPosition (const nlohmann::json& value)
{
    using Limits = std::numeric_limits<juce::int64>;

    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;

    // Must come before the signed test, which nlohmann also answers with true for unsigned
    // numbers. Clamping comes before the cast: 2^63 becomes 2^63 - 1 instead of turning negative.
    if (value.is_number_unsigned())
        return static_cast<juce::int64> (
            std::min (value.get<std::uint64_t>(), static_cast<std::uint64_t> (Limits::max())));

    if (value.is_number_integer())
        return value.get<juce::int64>();

    if (value.is_number_float())
    {
        // Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2. Infinities pass through and are
        // clamped below.
        const auto number = std::trunc (value.get<double>());

        // NaN compares false with both bounds, so it would otherwise reach the integer cast, which
        // is undefined for it.
        if (std::isnan (number))
            return std::nullopt;

        // 2^63 is exactly representable; anything at or beyond it would overflow the cast.
        if (number >= static_cast<double> (Limits::max()))
            return Limits::max();

        if (number <= static_cast<double> (Limits::min()))
            return Limits::min();

        return static_cast<juce::int64> (number);
    }

    return std::nullopt;
}

juce::String PictureItem::readText (const nlohmann::json& item, std::initializer_list<const char*> path)
{
    const nlohmann::json* node = &item;

    // Each step needs an object that holds the name; the first one that fails ends the walk with
    // empty text.
    for (const auto* name : path)
    {
        if (! node->is_object())
            return {};

        const auto found = node->find (name);

        if (found == node->end())
            return {};

        node = &*found;
    }

    return JsonMembers::text (*node).value_or (juce::String());
}

std::optional<PictureItem> PictureItem::read (const nlohmann::json& item)
{
    if (! isPicture (item))
        return std::nullopt;

    const auto id = item.find ("id");
    const auto position = item.find ("position");

    if (id == item.end() || ! id->is_string() || position == item.end())
        return std::nullopt;

    const auto place = readPosition (*position);

    if (! place.has_value())
        return std::nullopt;

    PictureItem picture;
    picture.id = readText (item, { "id" });
    picture.position = *place;
    picture.pluginAddress = readText (item, { "url", "plugin" });
    picture.fullSizeAddress = readText (item, { "url", "full" });

    // An absent description stays unset, which differs from an empty one: PictureRefresh::apply()
    // passes on only a description that is set.
    if (const auto description = item.find ("description"); description != item.end() && description->is_string())
        picture.description = readText (item, { "description" });

    return picture;
}
