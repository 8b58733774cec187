#pragma once

#include "sync/PictureBatchDownload.h"
#include "sync/PictureOrdering.h"
#include "sync/PictureTables.h"

/**
    One rebuild of the picture tables from a track's items, in steps that let the caller
    hold its data lock around the table work but not around the network:

        PictureRefresh refresh (items);
        auto requests = refresh.missingPictures (tables);        // under the lock
        // ... the files are fetched in the background (PictureRefreshJob) ...
        auto removed = refresh.apply (tables, std::move (files)); // under the lock

    apply() may be called again for each file as it arrives: the tables end the same as
    after one call with all of them.
*/
class PictureRefresh
{
public:
    explicit PictureRefresh (const nlohmann::json& items);

    /** The pictures that have no image yet and an address to fetch it from, once per id. */
    std::vector<PictureBatchDownload::Request> missingPictures (const PictureTables& tables) const;

    /** Stores the fetched pictures, takes the descriptions of the pictures with an image,
        removes every picture the track no longer has and sets the gallery order.
        Returns the number of removed pictures. */
    int apply (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const;

private:
    PictureOrdering ordering;
};
