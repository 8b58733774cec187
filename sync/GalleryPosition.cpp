/*
 * Builds once, in the constructor, the list of pictures that have an image, each with its place in
 * the whole order, and picks the one to show. The accessors then only read that list, and guard
 * against an empty one before they index it or take a remainder by its size.
 */
#include "sync/GalleryPosition.h"

#include <set>

GalleryPosition::GalleryPosition (const juce::StringArray& order,
                                  const std::map<juce::String, juce::Image>& images,
                                  int storedIndex)
{
    const std::set<juce::String> ordered (order.begin(), order.end());
    std::set<juce::String> taken;
    auto index = 0;

    const auto take = [&] (const juce::String& id) {
        if (images.count (id) > 0 && taken.insert (id).second)
            shown.push_back ({ index, id });

        // Passed-over ids use up a number too: for a, b, c with no image for b, shown holds a at 0
        // and c at 2, so a stored 1 shows c.
        ++index;
    };

    for (const auto& id : order)
        take (id);

    for (const auto& [id, image] : images)
        if (ordered.count (id) == 0)
            take (id);

    // The first picture at or after the stored place; past the last one, or outside the
    // order altogether, the first picture.
    for (size_t place = 0; place < shown.size(); ++place)
    {
        if (shown[place].index >= storedIndex)
        {
            current = static_cast<int> (place);
            break;
        }
    }

    if (storedIndex < 0 || storedIndex >= index)
        current = 0;
}

juce::String GalleryPosition::pictureId() const
{
    return isEmpty() ? juce::String() : shown[static_cast<size_t> (current)].id;
}

int GalleryPosition::indexAt (int place) const { return isEmpty() ? 0 : shown[static_cast<size_t> (place)].index; }

int GalleryPosition::index() const { return indexAt (current); }

int GalleryPosition::indexOfNext() const { return isEmpty() ? 0 : indexAt ((current + 1) % count()); }

// Adding count() first keeps the sum from going negative: at place 0 of 3, (0 + 3 - 1) % 3 gives
// 2.
int GalleryPosition::indexOfPrevious() const { return isEmpty() ? 0 : indexAt ((current + count() - 1) % count()); }
