#include "sync/PictureOrdering.h"

#include <algorithm>

PictureOrdering::PictureOrdering (const nlohmann::json& items)
{
    if (! items.is_object())
        return;

    // nlohmann keeps object members in a std::map of UTF-8 keys, and byte order of
    // UTF-8 is code-point order, so plain iteration is the walk order.
    for (const auto& item : items)
        if (auto picture = PictureItem::read (item))
            walkOrder.push_back (std::move (*picture));
}

juce::StringArray PictureOrdering::galleryOrder() const
{
    std::vector<const PictureItem*> sorted;
    sorted.reserve (walkOrder.size());

    for (const auto& picture : walkOrder)
        sorted.push_back (&picture);

    std::stable_sort (sorted.begin(),
                      sorted.end(),
                      [] (const PictureItem* a, const PictureItem* b) { return a->position < b->position; });

    juce::StringArray ids;

    for (const auto* picture : sorted)
        ids.add (picture->id);

    return ids;
}
