#include "sync/PictureRefresh.h"

PictureRefresh::PictureRefresh (const nlohmann::json& items) :
    ordering (items) {}

std::vector<PictureBatchDownload::Request> PictureRefresh::missingPictures (const PictureTables& tables) const
{
    std::vector<PictureBatchDownload::Request> requests;
    std::set<juce::String> requestedIds;

    for (const auto& picture : ordering.pictures())
    {
        if (tables.hasImage (picture.id) || requestedIds.count (picture.id) > 0)
            continue;

        requestedIds.insert (picture.id);

        if (picture.pluginAddress.isNotEmpty())
            requests.push_back ({ picture.id, picture.pluginAddress });
    }

    return requests;
}

int PictureRefresh::apply (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const
{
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
    tables.order = ordering.galleryOrder();
    return removed;
}
