#pragma once

#include "sync/PictureBatchDownload.h"
#include "sync/PictureOrdering.h"
#include "sync/PictureTables.h"

#include <optional>

/**
    One rebuild of the picture tables from a track's items, in steps that let the caller
    hold its data lock around the table work but not around the network:

        PictureRefresh refresh (items);
        auto requests = refresh.missingPictures (tables);        // under the lock
        // ... the files are fetched in the background (PictureRefreshJob) ...
        auto removed = refresh.apply (tables, std::move (files)); // under the lock

    apply() may be called again for each file as it arrives: the tables end the same as
    after one call with all of them. Once apply() has set the tables up, applyArrivals()
    does the same for the files that arrive afterwards, at a cost that depends on those
    files alone rather than on the size of the track.

    A restore of the session's archive (when the items are not known) goes the same way,
    with the archive's order and descriptions in place of the items: it stores what is
    decoded, describes it from the archive and takes the archive's order, and removes nothing.
*/
class PictureRefresh
{
public:
    explicit PictureRefresh (const nlohmann::json& items);

    /** A restore of the archive: the gallery order and the descriptions it holds. */
    PictureRefresh (juce::StringArray archivedOrder, PictureTables::TextTable archivedDescriptions);

    /** Whether this restores the session's archive rather than rebuilding from items. */
    bool restoresArchive() const { return archive.has_value(); }

    /** The pictures that have no image yet and an address to fetch it from, once per id. */
    std::vector<PictureBatchDownload::Request> missingPictures (const PictureTables& tables) const;

    /** The requests in the gallery's order from the place firstPlace on, wrapping around (so
        that the picture shown comes first); requests for pictures not in that order last. */
    std::vector<PictureBatchDownload::Request> inGalleryOrder (std::vector<PictureBatchDownload::Request> requests, int firstPlace) const;

    /** The gallery order this rebuild sets. */
    const juce::StringArray& galleryOrder() const { return gallery; }

    /** Stores the fetched pictures, takes the descriptions of the pictures with an image,
        removes every picture the track no longer has and sets the gallery order.
        Returns the number of removed pictures. */
    int apply (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const;

    /** Stores fetched pictures, and describes them, in tables that apply() set up and that
        nothing else changed since: they end as after apply() with those pictures. */
    void applyArrivals (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const;

private:
    struct Archive
    {
        juce::StringArray order;
        PictureTables::TextTable descriptions;
    };

    /** Stores and describes a restore's pictures. */
    void storeArchived (PictureTables& tables, std::map<juce::String, PictureFile> fetched) const;

    PictureOrdering ordering;
    std::optional<Archive> archive;

    /** The gallery order, sorted once. */
    juce::StringArray gallery;

    /** Each picture of the items by id, with the description it ends with (the last one
        given in walk order, as apply() takes them one after another). */
    std::map<juce::String, std::optional<juce::String>> finalDescriptions;
};
