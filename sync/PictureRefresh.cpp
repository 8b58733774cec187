#include "sync/PictureRefresh.h"

#include <algorithm>

PictureRefresh::PictureRefresh (const nlohmann::json& items) :
    ordering (items), gallery (ordering.galleryOrder())
{
    for (const auto& picture : ordering.pictures())
    {
        auto& description = finalDescriptions[picture.id];

        if (picture.description.has_value())
            description = picture.description;
    }
}

PictureRefresh::PictureRefresh (juce::StringArray archivedOrder, PictureTables::TextTable archivedDescriptions) :
    ordering (nlohmann::json()),
    archive (Archive { archivedOrder, std::move (archivedDescriptions) }),
    gallery (std::move (archivedOrder))
{
}

std::vector<PictureBatchDownload::Request> PictureRefresh::missingPictures (const PictureTables& tables) const
{
    std::vector<PictureBatchDownload::Request> requests;
    std::set<juce::String> requestedIds;

    for (const auto& picture : ordering.pictures())
    {
        if (tables.hasImage (picture.id) || requestedIds.count (picture.id) > 0)
            continue;

        // The id is noted before its address is checked, so the first item with an id settles it,
        // even when that item has no address.
        requestedIds.insert (picture.id);

        if (picture.pluginAddress.isNotEmpty())
            requests.push_back ({ picture.id, picture.pluginAddress });
    }

    return requests;
}

std::vector<PictureBatchDownload::Request> PictureRefresh::inGalleryOrder (std::vector<PictureBatchDownload::Request> requests, int firstPlace) const
{
    const auto& order = gallery;
    const auto size = order.size();
    const auto start = firstPlace >= 0 && firstPlace < size ? firstPlace : 0;
    std::map<juce::String, int> rank;

    // An id listed twice takes its first place from the start on.
    for (int step = 0; step < size; ++step)
        rank.emplace (order[(start + step) % size], step);

    const auto rankOf = [&] (const PictureBatchDownload::Request& request) {
        const auto found = rank.find (request.id);
        return found != rank.end() ? found->second : size;
    };

    std::stable_sort (requests.begin(), requests.end(), [&] (const auto& a, const auto& b) { return rankOf (a) < rankOf (b); });
    return requests;
}

int PictureRefresh::apply (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const
{
    if (archive.has_value())
    {
        storeArchived (tables, std::move (fetched));
        tables.order = gallery;
        return 0;
    }

    std::set<juce::String> seenIds;

    for (const auto& picture : ordering.pictures())
    {
        seenIds.insert (picture.id);

        if (! tables.hasImage (picture.id))
            if (auto file = fetched.find (picture.id); file != fetched.end())
                tables.store (picture.id, std::move (file->second));

        if (tables.hasImage (picture.id) && picture.description.has_value())
            tables.describe (picture.id, *picture.description);
    }

    const auto removed = tables.removeAllExcept (seenIds);
    tables.order = gallery;
    return removed;
}

void PictureRefresh::applyArrivals (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const
{
    if (archive.has_value())
    {
        storeArchived (tables, std::move (fetched));
        return;
    }

    for (auto& [id, picture] : fetched)
    {
        const auto found = finalDescriptions.find (id);

        // A file for no picture of the items is not stored, as apply() does not.
        if (found == finalDescriptions.end())
            continue;

        if (! tables.hasImage (id))
            tables.store (id, std::move (picture));

        if (found->second.has_value())
            tables.describe (id, *found->second);
    }
}

void PictureRefresh::storeArchived (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const
{
    for (auto& [id, picture] : fetched)
    {
        tables.store (id, std::move (picture));

        if (const auto description = archive->descriptions.find (id); description != archive->descriptions.end())
            tables.describe (id, description->second);
    }
}
