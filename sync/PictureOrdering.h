#pragma once

#include "sync/PictureItem.h"

#include <vector>

/**
    The pictures of a track's "items", in the two orders the picture model needs.

    pictures() follows the items' keys in code-point order (the order in which they are
    fetched and their descriptions taken); galleryOrder() sorts the same pictures by
    ascending position, keeping that walk order among equal positions. Items that are
    no picture, or that cannot be placed, are left out.
*/
class PictureOrdering
{
public:
    /** Reads the items object of a track; anything but an object holds no pictures. */
    explicit PictureOrdering (const nlohmann::json& items);

    const std::vector<PictureItem>& pictures() const { return walkOrder; }

    juce::StringArray galleryOrder() const;

private:
    std::vector<PictureItem> walkOrder;
};
