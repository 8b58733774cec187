#pragma once

#include <juce_graphics/juce_graphics.h>
#include <nlohmann/json.hpp>

#include "model/ChangeSignal.h"
#include "model/ProjectCatalogue.h"
#include "model/SessionBinding.h"
#include "sync/GalleryPosition.h"
#include "sync/InstanceJobs.h"
#include "sync/JobContext.h"
#include "sync/PictureTables.h"
#include "sync/PictureTarget.h"

#include <map>
#include <memory>
#include <set>

/**
    The pictures of the bound track: the tables the gallery shows (order, plug-in-size images,
    full-size images, descriptions, files), the session's picture archive, the addresses that
    gave no picture, and the rebuild whose files are being fetched.

    Threads and lock: rebuilding, the archive and the gallery's steps happen on the message
    thread; the picture jobs deliver through PictureTarget (the refresh's arrivals posted to
    the message thread, full-size pictures from the picture pool). The tables and the failed
    addresses are guarded by the instance's data lock (the tables are public for the editor
    and the tests, who take the lock themselves). Nothing here waits for the network.
*/
class PictureModel : public PictureTarget
{
public:
    PictureModel (juce::CriticalSection& dataLock,
                  SessionBinding& binding,
                  ProjectCatalogue& catalogue,
                  ChangeSignal& changes,
                  const JobContext& jobContext,
                  InstanceJobs& picturePool);
    ~PictureModel() override;

    /** Rebuilds the tables for the bound track from the catalogue and writes the session
        archive; restores the archive instead when the catalogue does not hold the track. The
        plug-in-size files it does not hold yet are fetched in the background: each one joins
        the tables as it arrives, and the archive is written once the set is complete. A newer
        rebuild (or clearing) drops what an older one still fetches. Message thread; never
        waits for the network. */
    void refresh();

    /** Whether a rebuild is still fetching files. Message thread. */
    bool isRefreshing() const { return runningRefresh != nullptr; }

    /** Empties the tables, sets "imageIndex" to 0 and removes the archive's "pictures" and
        "positions". Message thread. */
    void clear();

    /** Where the gallery stands: the picture "imageIndex" shows among the pictures that have
        an image, and where the steppers go from there. Message thread. */
    GalleryPosition galleryPosition() const;

    /** A copy of the item of the picture the gallery shows, or null. Message thread. */
    nlohmann::json currentPicture() const;

    /** Steps "imageIndex" through the pictures that have an image, wrapping around. Message thread. */
    void next();
    void previous();

    /** How many pictures of the bound track have an image. Any thread. */
    int numPicturesWithImage() const;

    /** Writes the tables into the session's "positions", "pictures" and "descriptions", each
        only when its bytes changed. The picture files that would take the chunk past what a
        chunk may be when read back are left out (the first ones of the gallery are kept).
        Message thread. */
    void writeArchive();

    /** Whether the last archive written left picture files out. Any thread. */
    bool archiveLeavesPicturesOut() const;

    /** Adds the pictures of the session's archive to the tables and takes its order. Message thread. */
    void restoreArchive();

    /** Queues the download of a picture's full-size file unless one is queued or running, or
        its last download failed since the last sync round. Message thread. */
    void requestFullSize (const juce::String& pictureId);

    /** A picture's images and description, or none. Any thread. */
    std::optional<juce::Image> imageOf (const juce::String& pictureId) const;
    std::optional<juce::Image> fullSizeImageOf (const juce::String& pictureId) const;
    std::optional<juce::String> descriptionOf (const juce::String& pictureId) const;

    /** Whether an address gave no picture since the last sync round. Any thread. */
    bool downloadFailed (const juce::String& address) const;

    /** A new sync round may try again what failed in the last one. Any thread. */
    void forgetFailedDownloads();

    // PictureTarget
    void pictureFetched (const std::shared_ptr<const PictureRefresh>& refresh,
                         const PictureBatchDownload::Request& request,
                         std::optional<PictureFile> picture) override;
    void pictureRefreshFinished (const std::shared_ptr<const PictureRefresh>& refresh) override;
    juce::String fullSizeAddressOf (const juce::String& pictureId) const override;
    void storeFullSizePicture (const juce::String& pictureId, juce::Image image) override;
    void rememberFailedDownload (const juce::String& address) override;

    // The tables, guarded by the data lock.
    juce::StringArray order;
    std::map<juce::String, juce::Image> images;
    std::map<juce::String, juce::Image> fullSizeImages;
    std::map<juce::String, juce::String> descriptions;
    std::map<juce::String, juce::String> files;

private:
    PictureTables tables();

    /** Stops a rebuild that is still fetching: what it fetches is dropped. */
    void cancelRefresh();

    /** Stops the full-size pictures on their way, which belong to the binding they were
        asked for: a request that hangs must not keep a thread of the shared pool. */
    void cancelFullSizeDownloads();

    /** Applies fetched files to the tables (see PictureRefresh::apply) and announces every picture that went. */
    void apply (const PictureRefresh& refresh, std::map<juce::String, PictureFile> pictures);

    juce::CriticalSection& dataLock;
    SessionBinding& binding;
    ProjectCatalogue& catalogue;
    ChangeSignal& changes;
    const JobContext jobContext;
    InstanceJobs& picturePool;

    /** The rebuild whose files are being fetched; only its arrivals are applied. Message thread. */
    std::shared_ptr<const PictureRefresh> runningRefresh;

    /** The project, version and track of the last rebuild. Message thread. */
    juce::String refreshedTrack;

    // Guarded by the data lock.
    bool leavesPicturesOut = false;
    std::set<juce::String> failedDownloads;

    JUCE_DECLARE_NON_COPYABLE (PictureModel)
};
