#include "sync/GalleryPosition.h"

#include <unordered_set>

GalleryPosition::GalleryPosition (const juce::StringArray& order,
                                  const std::map<juce::String, juce::String>& images,
                                  int storedIndex)
{
    // Built after every change of the gallery while a track of hundreds of pictures comes
    // in: each id is looked up once, and a picture counts as taken by its entry in the table,
    // which compares far quicker than its id.
    std::unordered_set<const juce::String*> taken;
    taken.reserve (images.size());
    shown.reserve (images.size());
    auto index = 0;

    const auto take = [&] (const juce::String& id, const juce::String& image) {
        if (taken.insert (&image).second)
            shown.push_back ({ index, id });
    };

    for (const auto& id : order)
    {
        if (const auto found = images.find (id); found != images.end())
            take (id, found->second);

        ++index;
    }

    // Every image the order lists is taken by now; the others follow.
    if (taken.size() < images.size())
    {
        for (const auto& [id, image] : images)
        {
            if (taken.count (&image) == 0)
            {
                take (id, image);
                ++index;
            }
        }
    }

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
