#pragma once

#include <juce_graphics/juce_graphics.h>
#include <nlohmann/json.hpp>

#include "model/ChangeSignal.h"
#include "model/ProjectCatalogue.h"
#include "model/RebuildSource.h"
#include "model/SessionBinding.h"
#include "sync/FullSizePictureCache.h"
#include "sync/GalleryPosition.h"
#include "sync/InstanceJobs.h"
#include "sync/JobContext.h"
#include "sync/PictureRefreshJob.h"
#include "sync/PictureTables.h"
#include "sync/PictureTarget.h"

#include <map>
#include <memory>
#include <set>

/**
    The pictures of the bound track: the tables the gallery shows (order, plug-in-size images,
    descriptions, files), the session's picture archive, the addresses that gave no picture,
    and the rebuild whose files are being fetched and decoded.

    Full-size pictures live in the process's full-size cache, which lets them go when its
    budget is spent; the model holds only the one it received or handed out last (the one its
    gallery shows), so that a picture on screen never goes while it is shown.

    The bound track follows the service whether or not an editor shows it: a projects sync
    that brings new or changed items for the track rebuilds it (one that brings nothing new
    for it does not), and so does a restored session, so that the archive the host saves
    holds what the service holds. The editor's track selectors also rebuild when they are
    filled again; a rebuild of the same items already on its way is not started again.

    Threads and lock: rebuilding, the archive and the gallery's steps happen on the message
    thread; the picture jobs deliver through PictureTarget (the refresh's arrivals posted to
    the message thread in batches, full-size pictures from the picture pool). No picture is
    decoded on the message thread. The tables and the failed addresses are guarded by the
    instance's data lock (the tables are public for the editor and the tests, who take the
    lock themselves). Nothing here waits for the network.
*/
class PictureModel : public PictureTarget, private ProjectCatalogue::Listener
{
public:
    PictureModel (juce::CriticalSection& dataLock,
                  SessionBinding& binding,
                  ProjectCatalogue& catalogue,
                  ChangeSignal& changes,
                  const JobContext& jobContext,
                  InstanceJobs& picturePool,
                  std::shared_ptr<FullSizePictureCache> fullSizePictures);
    ~PictureModel() override;

    /** Rebuilds the tables for the bound track from the catalogue and writes the session
        archive; restores the archive instead when the catalogue does not hold the track. The
        plug-in-size pictures it does not hold yet are decoded in the background, from the
        session's archive when it holds them and fetched otherwise, the gallery's shown picture
        first: they join the tables as they are decoded, and the archive is written once the
        set is complete. A newer rebuild (or clearing) drops what an older one still fetches.
        Message thread; never waits for the network nor decodes a picture. */
    void refresh();

    /** The host restored a session: rebuilds its track from the catalogue once the restore is
        done (a later message), when the catalogue holds the track; otherwise the next projects
        sync does. Message thread. */
    void sessionRestored();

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

    /** A copy of the item of a picture of the selected track, or null. Message thread. */
    nlohmann::json itemOf (const juce::String& pictureId) const;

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

    /** Takes the session archive's order and adds its pictures to the tables as they are
        decoded in the background, the first of the gallery first; sets "imageIndex" to 0.
        Message thread. */
    void restoreArchive();

    /** Queues the download of a picture's full-size file unless one is queued or running, or
        its last download failed since the last sync round; the full-size cache hands it out
        without a download while it keeps it. Message thread. */
    void requestFullSize (const juce::String& pictureId);

    /** A picture's images and description, or none. Any thread. The full-size one is the
        one held, or the one the full-size cache keeps (which the model then holds instead). */
    std::optional<juce::Image> imageOf (const juce::String& pictureId) const;
    std::optional<juce::Image> fullSizeImageOf (const juce::String& pictureId);
    std::optional<juce::String> descriptionOf (const juce::String& pictureId) const;

    /** Lets go of the full-size picture this instance holds unless it is that picture's (an
        empty id: whichever it is), so that only the cache keeps it: called when the gallery
        shows another picture or goes. Message thread. */
    void letGoOfFullSizeExcept (const juce::String& pictureId);

    /** Whether an address gave no picture since the last sync round. Any thread. */
    bool downloadFailed (const juce::String& address) const;

    /** A new sync round may try again what failed in the last one. Any thread. */
    void forgetFailedDownloads();

    // PictureTarget
    void picturesFetched (const std::shared_ptr<const PictureRefresh>& refresh, PictureArrivals::Batch batch) override;
    juce::String fullSizeAddressOf (const juce::String& pictureId) const override;
    void storeFullSizePicture (const juce::String& address, juce::Image image) override;
    void rememberFailedDownload (const juce::String& address) override;

    // The tables, guarded by the data lock.
    juce::StringArray order;
    std::map<juce::String, juce::Image> images;
    std::map<juce::String, juce::String> descriptions;
    std::map<juce::String, juce::String> files;

private:
    PictureTables tables();

    // ProjectCatalogue::Listener
    void projectsPublished() override;

    /** Rebuilds when the catalogue's items for the bound track are not those of the last
        rebuild, or when pictures of the track are still missing (a file that failed, tried
        again each round); not when the catalogue does not hold the track. */
    void rebuildIfTrackChanged();

    /** The catalogue's items of the bound track, or null when it holds none of a shape a
        rebuild can take (the archive is the better source then). Caller holds the data lock. */
    const nlohmann::json* boundTrackItems (const juce::String& projectId, const juce::String& versionId, const juce::String& trackId) const;

    /** Whether a rebuild from these items of the track is on its way. Message thread. */
    bool isRebuilding (const juce::String& track, const nlohmann::json& items) const;

    /** Stops a rebuild that is still fetching: what it fetches is dropped. */
    void cancelRefresh();

    /** Starts the job that brings a rebuild its pictures. */
    void startRefreshJob (std::shared_ptr<const PictureRefresh> refresh, PictureRefreshJob::Sources sources);

    /** Stops the full-size pictures on their way, which belong to the binding they were
        asked for: a request that hangs must not keep a thread of the shared pool. */
    void cancelFullSizeDownloads();

    /** Sets the tables up for a rebuild (see PictureRefresh::apply): its order, its
        descriptions and its removals; announces every picture that went. */
    void apply (const PictureRefresh& refresh);

    juce::CriticalSection& dataLock;
    SessionBinding& binding;
    ProjectCatalogue& catalogue;
    ChangeSignal& changes;
    const JobContext jobContext;
    InstanceJobs& picturePool;
    const std::shared_ptr<FullSizePictureCache> fullSizePictures;

    /** The rebuild whose files are being fetched; only its arrivals are applied. Message thread. */
    std::shared_ptr<const PictureRefresh> runningRefresh;

    /** The project, version and track of the last rebuild. Message thread. */
    juce::String refreshedTrack;

    /** The items the last rebuild from the catalogue was made from. Message thread. */
    RebuildSource rebuiltFrom;

    /** Whether the rebuild after a restore is posted and has not run yet. Message thread. */
    bool rebuildAfterRestorePosted = false;

    // Guarded by the data lock.
    bool leavesPicturesOut = false;
    std::set<juce::String> failedDownloads;

    /** The full-size picture received or handed out last, by address. */
    juce::String heldFullSizeAddress;
    juce::Image heldFullSize;

    JUCE_DECLARE_NON_COPYABLE (PictureModel)
};
