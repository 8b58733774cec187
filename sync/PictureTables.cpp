/*
 * Edits the caller's own picture tables in place through references. Storing overwrites what an id
 * held, and pruning gathers stale ids before it erases them; the order list is left alone until
 * everything is cleared.
 */
#include "sync/PictureTables.h"

PictureTables::PictureTables (juce::StringArray& orderToUse,
                              ImageTable& imagesToUse,
                              TextTable& descriptionsToUse,
                              TextTable& filesToUse) :
    order (orderToUse),
    images (imagesToUse),
    descriptions (descriptionsToUse),
    files (filesToUse)
{
}

void PictureTables::store (const juce::String& id, PictureFile picture)
{
    images[id] = std::move (picture.image);
    files[id] = std::move (picture.base64);
}

int PictureTables::removeAllExcept (const std::set<juce::String>& keptIds)
{
    // Collected over all three tables: a description may outlive its plug-in-size image (a
    // failed download), and must not outlive its track.
    std::set<juce::String> staleIds;

    auto collect = [&] (const auto& table) {
        for (const auto& entry : table)
            if (keptIds.count (entry.first) == 0)
                staleIds.insert (entry.first);
    };

    collect (images);
    collect (descriptions);
    collect (files);

    // Erasing waits until the tables have been walked, as it would invalidate the iterator of a
    // running loop.
    for (const auto& id : staleIds)
    {
        images.erase (id);
        descriptions.erase (id);
        files.erase (id);
    }

    // Distinct ids: one found in all three tables counts as 1, not 3.
    return static_cast<int> (staleIds.size());
}

void PictureTables::clear()
{
    order.clear();
    images.clear();
    descriptions.clear();
    files.clear();
}
