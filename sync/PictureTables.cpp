#include "sync/PictureTables.h"

PictureTables::PictureTables (juce::StringArray& orderToUse,
                              TextTable& keysToUse,
                              TextTable& descriptionsToUse,
                              TextTable& filesToUse,
                              DecodedPictureCache& decodedToUse) :
    order (orderToUse),
    keys (keysToUse),
    descriptions (descriptionsToUse),
    files (filesToUse),
    decoded (decodedToUse)
{
}

void PictureTables::store (const juce::String& id, PictureFile picture)
{
    decoded.keep (picture.key, picture.image);
    keys[id] = std::move (picture.key);
    files[id] = std::move (picture.base64);
}

int PictureTables::removeAllExcept (const std::set<juce::String>& keptIds)
{
    // Collected over all three tables: a description may outlive its plug-in-size picture (a
    // failed download), and must not outlive its track.
    std::set<juce::String> staleIds;

    auto collect = [&] (const auto& table) {
        for (const auto& entry : table)
            if (keptIds.count (entry.first) == 0)
                staleIds.insert (entry.first);
    };

    collect (keys);
    collect (descriptions);
    collect (files);

    for (const auto& id : staleIds)
    {
        keys.erase (id);
        descriptions.erase (id);
        files.erase (id);
    }

    return static_cast<int> (staleIds.size());
}

void PictureTables::clear()
{
    order.clear();
    keys.clear();
    descriptions.clear();
    files.clear();
}
