#include "model/PictureModel.h"

#include "model/SessionProperties.h"
#include "net/InputLimits.h"
#include "sync/JobsNamed.h"
#include "sync/JobsWhere.h"
#include "sync/PictureArchive.h"
#include "sync/PictureArchiveJob.h"
#include "sync/PictureDownloaderJob.h"
#include "sync/PictureItem.h"
#include "sync/PictureRefresh.h"
#include "sync/PictureRefreshJob.h"
#include "sync/ProjectsDocument.h"

#include <utility>

namespace
{
    /** What the archive is written from, copied under the data lock. */
    struct ArchiveContents
    {
        juce::StringArray order;
        PictureArchive::TextTable files, descriptions;

        static ArchiveContents copy (juce::CriticalSection& lock,
                                     const juce::StringArray& orderNow,
                                     const PictureArchive::TextTable& filesNow,
                                     const PictureArchive::TextTable& descriptionsNow)
        {
            const juce::ScopedLock scopedLock (lock);
            return { orderNow, filesNow, descriptionsNow };
        }
    };
}

PictureModel::PictureModel (juce::CriticalSection& lock,
                            SessionBinding& bindingToUse,
                            ProjectCatalogue& catalogueToUse,
                            ChangeSignal& changesToUse,
                            const JobContext& context,
                            InstanceJobs& pool,
                            std::shared_ptr<FullSizePictureCache> fullSizePicturesToUse) :
    dataLock (lock),
    binding (bindingToUse),
    catalogue (catalogueToUse),
    changes (changesToUse),
    jobContext (context),
    picturePool (pool),
    fullSizePictures (std::move (fullSizePicturesToUse))
{
    catalogue.addListener (this);
}

PictureModel::~PictureModel()
{
    catalogue.removeListener (this);
}

PictureTables PictureModel::tables()
{
    return { order, images, descriptions, files };
}

namespace
{
    struct SelectedIds
    {
        juce::String project, version, track;

        explicit SelectedIds (const juce::ValueTree& state) :
            project (SessionProperties::readText (state, SessionProperties::selectedProjectId)),
            version (SessionProperties::readText (state, SessionProperties::selectedVersionId)),
            track (SessionProperties::readText (state, SessionProperties::selectedTrackId))
        {
        }

        bool complete() const { return project.isNotEmpty() && version.isNotEmpty() && track.isNotEmpty(); }

        juce::String key() const { return project + "\n" + version + "\n" + track; }
    };

    /** An archive property's bytes; an absent property, or one of another type, reads as nothing. */
    const juce::MemoryBlock* archiveBlock (const juce::ValueTree& state, const juce::Identifier& name)
    {
        const auto* value = state.getPropertyPointer (name);
        const auto* block = value != nullptr ? value->getBinaryData() : nullptr;

        // Larger than any archive we write: a chunk made to exhaust the host, read as no archive.
        if (block != nullptr && static_cast<juce::int64> (block->getSize()) > InputLimits::maximumArchiveBytes)
            return nullptr;

        return block;
    }

    PictureArchive::TextTable decodeArchiveTable (const juce::ValueTree& state, const juce::Identifier& name)
    {
        const auto* block = archiveBlock (state, name);
        return block != nullptr ? PictureArchive::decodeTable (*block) : PictureArchive::TextTable();
    }

    /** Stores the archive's blocks in the session, each only when its bytes changed. */
    void storeArchive (SessionBinding& binding, PictureArchiveJob::Blocks blocks)
    {
        auto& state = binding.state();

        auto write = [&] (const juce::Identifier& name, juce::MemoryBlock block) {
            if (const auto* current = archiveBlock (state, name); current != nullptr && *current == block)
                return;

            // setProperty would copy the bytes: megabytes for the pictures, into fresh memory
            // the message thread would fault in page by page. They are moved into the property
            // instead, and its listeners told as setProperty tells them. A property without
            // bytes first takes empty ones, which read as no archive, as its absence did.
            if (const auto* value = state.getPropertyPointer (name); value == nullptr || ! value->isBinaryData())
                state.setProperty (name, juce::var (juce::MemoryBlock()), nullptr);

            state.getPropertyPointer (name)->getBinaryData()->swapWith (block);
            state.sendPropertyChangeMessage (name);
            binding.markSessionChanged();
        };

        write (SessionProperties::positions, std::move (blocks.positions));
        write (SessionProperties::pictures, std::move (blocks.pictures));
        write (SessionProperties::descriptions, std::move (blocks.descriptions));
    }

    /** A copy of the archive's picture files for a job to decode, or none. */
    std::shared_ptr<const juce::MemoryBlock> archivedFiles (const juce::ValueTree& state)
    {
        const auto* block = archiveBlock (state, SessionProperties::pictures);
        return block != nullptr ? std::make_shared<const juce::MemoryBlock> (*block) : nullptr;
    }
}

const nlohmann::json* PictureModel::boundTrackItems (const juce::String& projectId, const juce::String& versionId, const juce::String& trackId) const
{
    const auto* items = ProjectsDocument::findTrackItems (catalogue.document(), projectId, versionId, trackId);

    // Items of any other shape are as good as none.
    return items != nullptr && items->is_object() ? items : nullptr;
}

bool PictureModel::isRebuilding (const juce::String& track, const nlohmann::json& items) const
{
    return runningRefresh != nullptr && ! runningRefresh->restoresArchive() && rebuiltFrom.isSameAs (track, items);
}

void PictureModel::refresh()
{
    auto& state = binding.state();
    const SelectedIds selected (state);

    if (! selected.complete())
    {
        clear();
        return;
    }

    const auto track = selected.key();
    std::shared_ptr<PictureRefresh> refresh;
    std::vector<PictureBatchDownload::Request> requests;

    {
        const juce::ScopedLock lock (dataLock);

        if (const auto* items = boundTrackItems (selected.project, selected.version, selected.track))
        {
            // After a round both the sync and the editor's selectors ask: the rebuild the first
            // one started brings the same pictures, and starting it again would fetch them twice.
            if (isRebuilding (track, *items))
                return;

            refresh = std::make_shared<PictureRefresh> (*items);
            requests = refresh->missingPictures (tables());
            rebuiltFrom.record (track, *items);
        }
    }

    // Whatever an earlier rebuild still fetches belongs to the binding it was made for.
    cancelRefresh();

    if (track != refreshedTrack)
    {
        cancelFullSizeDownloads();
        refreshedTrack = track;
    }

    if (refresh == nullptr)
    {
        restoreArchive();
        return;
    }

    // The track's order, descriptions and removals take effect at once; its pictures follow.
    apply (*refresh);

    PictureRefreshJob::Sources sources;
    sources.requests = refresh->inGalleryOrder (std::move (requests), SessionProperties::readInt (state, SessionProperties::imageIndex, 0));

    // The archive's files are taken before the network's, so that a file the service cannot
    // hand out any more is not lost from the archive when it is rewritten.
    if (! sources.requests.empty())
        sources.archivedFiles = archivedFiles (state);

    {
        // A file that failed is tried again in the next sync round, not at every rebuild.
        const juce::ScopedLock lock (dataLock);
        sources.failedAddresses = failedDownloads;

        if (sources.archivedFiles == nullptr)
            sources.requests.erase (std::remove_if (sources.requests.begin(),
                                                    sources.requests.end(),
                                                    [this] (const PictureBatchDownload::Request& request) { return failedDownloads.count (request.address) > 0; }),
                                    sources.requests.end());
    }

    runningRefresh = refresh;

    // Nothing to fetch: the rebuild is complete, once its archive is written.
    if (sources.requests.empty())
    {
        PictureArrivals::Batch complete;
        complete.complete = true;
        picturesFetched (refresh, std::move (complete));
        changes.announce();
        return;
    }

    startRefreshJob (refresh, std::move (sources));
}

void PictureModel::sessionRestored()
{
    // The restored archive may be older than the items of the last rebuild, even for the same
    // track: the next rebuild is made whatever the catalogue holds.
    rebuiltFrom.forget();

    // The host may restore several times in a row (an undo history, say): one rebuild follows.
    if (std::exchange (rebuildAfterRestorePosted, true))
        return;

    jobContext.messageThread.post ([this] {
        rebuildAfterRestorePosted = false;
        rebuildIfTrackChanged();
    });
}

void PictureModel::projectsPublished()
{
    rebuildIfTrackChanged();
}

void PictureModel::rebuildIfTrackChanged()
{
    const SelectedIds selected (binding.state());

    if (! selected.complete())
        return;

    {
        const juce::ScopedLock lock (dataLock);
        const auto* items = boundTrackItems (selected.project, selected.version, selected.track);

        // Without the track's items, what the session's archive brought stays as it is.
        if (items == nullptr)
            return;

        // The same items, their pictures held or on their way: nothing to rebuild (with hundreds
        // of pictures, an archive of megabytes not encoded again every round).
        if (const auto track = selected.key();
            isRebuilding (track, *items) || (rebuiltFrom.isSameAs (track, *items) && PictureRefresh (*items).missingPictures (tables()).empty()))
            return;
    }

    refresh();
}

void PictureModel::startRefreshJob (std::shared_ptr<const PictureRefresh> refresh, PictureRefreshJob::Sources sources)
{
    runningRefresh = refresh;

    picturePool.addJob (new PictureRefreshJob (jobContext, *this, std::move (refresh), std::move (sources)));
    changes.announce();
}

void PictureModel::apply (const PictureRefresh& refresh)
{
    int numRemoved = 0;

    {
        const juce::ScopedLock lock (dataLock);
        auto pictureTables = tables();
        numRemoved = refresh.apply (pictureTables, {});
    }

    for (int i = 0; i < numRemoved; ++i)
        changes.announce();
}

void PictureModel::picturesFetched (const std::shared_ptr<const PictureRefresh>& refresh, PictureArrivals::Batch batch)
{
    if (refresh == nullptr || refresh != runningRefresh)
        return;

    for (const auto& address : batch.failedAddresses)
        rememberFailedDownload (address);

    if (! batch.pictures.empty())
    {
        {
            // The rebuild set the tables up when it started: a batch costs what its own pictures do.
            const juce::ScopedLock lock (dataLock);
            auto pictureTables = tables();
            refresh->applyArrivals (pictureTables, std::move (batch.pictures));
        }

        changes.announce();
    }

    if (! batch.complete)
        return;

    // A restore only shows what the archive holds: the archive stays as it came.
    if (refresh->restoresArchive())
    {
        runningRefresh.reset();
        changes.announce();
        return;
    }

    // The archive of hundreds of pictures takes megabytes to encode: done on the picture pool,
    // the rebuild being complete once the archive is stored.
    auto contents = ArchiveContents::copy (dataLock, order, files, descriptions);

    picturePool.addJob (new PictureArchiveJob (jobContext, std::move (contents.order), std::move (contents.files), std::move (contents.descriptions), [this, refresh] (PictureArchiveJob::Blocks blocks) {
        if (refresh != runningRefresh)
            return;

        runningRefresh.reset();

        {
            const juce::ScopedLock lock (dataLock);
            leavesPicturesOut = blocks.leavesPicturesOut;
        }

        storeArchive (binding, std::move (blocks));
        changes.announce();
    }));
}

void PictureModel::cancelRefresh()
{
    if (runningRefresh == nullptr)
        return;

    runningRefresh.reset();

    // Asks the running download to stop without waiting for it: its late arrivals are dropped.
    JobsNamed refreshJobs (PictureRefreshJob::jobName);
    picturePool.removeAllJobs (true, 0, &refreshJobs);
}

void PictureModel::cancelFullSizeDownloads()
{
    JobsWhere fullSize ([] (juce::ThreadPoolJob* job) { return dynamic_cast<PictureDownloaderJob*> (job) != nullptr; });
    picturePool.removeAllJobs (true, 0, &fullSize);
}

void PictureModel::clear()
{
    cancelRefresh();
    cancelFullSizeDownloads();
    refreshedTrack.clear();
    rebuiltFrom.forget();

    auto& state = binding.state();
    state.setProperty (SessionProperties::imageIndex, 0, nullptr);
    state.removeProperty (SessionProperties::pictures, nullptr);
    state.removeProperty (SessionProperties::positions, nullptr);

    {
        const juce::ScopedLock lock (dataLock);
        tables().clear();
        leavesPicturesOut = false;
        heldFullSizeAddress = {};
        heldFullSize = {};
    }

    changes.announce();
}

GalleryPosition PictureModel::galleryPosition() const
{
    const auto index = SessionProperties::readInt (binding.state(), SessionProperties::imageIndex, 0);

    const juce::ScopedLock lock (dataLock);
    return GalleryPosition (order, images, index);
}

nlohmann::json PictureModel::currentPicture() const
{
    return itemOf (galleryPosition().pictureId());
}

nlohmann::json PictureModel::itemOf (const juce::String& pictureId) const
{
    const SelectedIds selected (binding.state());

    const juce::ScopedLock lock (dataLock);
    const auto* items = ProjectsDocument::findTrackItems (catalogue.document(), selected.project, selected.version, selected.track);
    const auto* item = items != nullptr ? ProjectsDocument::findPictureItem (*items, pictureId) : nullptr;

    return item != nullptr ? *item : nlohmann::json();
}

int PictureModel::numPicturesWithImage() const
{
    const juce::ScopedLock lock (dataLock);
    return static_cast<int> (images.size());
}

void PictureModel::next()
{
    if (const auto position = galleryPosition(); ! position.isEmpty())
        binding.state().setProperty (SessionProperties::imageIndex, position.indexOfNext(), nullptr);
}

void PictureModel::previous()
{
    if (const auto position = galleryPosition(); ! position.isEmpty())
        binding.state().setProperty (SessionProperties::imageIndex, position.indexOfPrevious(), nullptr);
}

void PictureModel::writeArchive()
{
    const auto contents = ArchiveContents::copy (dataLock, order, files, descriptions);
    auto blocks = PictureArchiveJob::encode (contents.order, contents.files, contents.descriptions);

    {
        const juce::ScopedLock lock (dataLock);
        leavesPicturesOut = blocks.leavesPicturesOut;
    }

    storeArchive (binding, std::move (blocks));
}

bool PictureModel::archiveLeavesPicturesOut() const
{
    const juce::ScopedLock lock (dataLock);
    return leavesPicturesOut;
}

void PictureModel::restoreArchive()
{
    cancelRefresh();

    // The tables are the archive's now, not the catalogue's.
    rebuiltFrom.forget();
    auto& state = binding.state();

    if (archiveBlock (state, SessionProperties::pictures) == nullptr)
        return;

    const auto* orderBlock = archiveBlock (state, SessionProperties::positions);
    auto archivedOrder = orderBlock != nullptr ? PictureArchive::decodeOrder (*orderBlock) : juce::StringArray();
    const auto refresh = std::make_shared<PictureRefresh> (archivedOrder, decodeArchiveTable (state, SessionProperties::descriptions));

    PictureRefreshJob::Sources sources;
    sources.archivedFiles = archivedFiles (state);
    sources.everyArchivedFile = true;

    {
        const juce::ScopedLock lock (dataLock);

        for (const auto& [id, image] : images)
            sources.heldIds.insert (id);
    }

    // From the gallery's first picture on, the one shown after a restore.
    for (const auto& id : archivedOrder)
        if (sources.heldIds.count (id) == 0)
            sources.requests.push_back ({ id, {} });

    apply (*refresh);
    state.setProperty (SessionProperties::imageIndex, 0, nullptr);
    startRefreshJob (refresh, std::move (sources));
}

void PictureModel::requestFullSize (const juce::String& pictureId)
{
    const auto jobName = PictureDownloaderJob::jobNameFor (pictureId);

    if (picturePool.getNamesOfAllJobs (false).contains (jobName))
        return;

    // The gallery asks whenever it shows the picture: a file that failed waits for the next sync round.
    if (downloadFailed (fullSizeAddressOf (pictureId)))
        return;

    picturePool.addJob (new PictureDownloaderJob (jobContext, *this, jobName, pictureId, fullSizePictures));
}

juce::String PictureModel::fullSizeAddressOf (const juce::String& pictureId) const
{
    const auto selection = binding.boundSelection();

    if (selection.projectId.isEmpty() || selection.versionId.isEmpty() || selection.trackId.isEmpty())
        return {};

    const juce::ScopedLock lock (dataLock);
    const auto* items = ProjectsDocument::findTrackItems (catalogue.document(), selection.projectId, selection.versionId, selection.trackId);

    if (items == nullptr)
        return {};

    const auto* item = ProjectsDocument::findPictureItem (*items, pictureId);

    if (item == nullptr || ! PictureItem::isPicture (*item))
        return {};

    return PictureItem::readText (*item, { "url", "full" });
}

void PictureModel::rememberFailedDownload (const juce::String& address)
{
    if (address.isEmpty())
        return;

    const juce::ScopedLock lock (dataLock);
    failedDownloads.insert (address);
}

bool PictureModel::downloadFailed (const juce::String& address) const
{
    const juce::ScopedLock lock (dataLock);
    return failedDownloads.count (address) > 0;
}

void PictureModel::storeFullSizePicture (const juce::String& address, juce::Image image)
{
    {
        // Held even if the cache lets it go at once (for pictures larger than it, or arriving
        // one after another from several instances): the gallery asked for it and would
        // otherwise ask again, for ever.
        const juce::ScopedLock lock (dataLock);
        heldFullSizeAddress = address;
        heldFullSize = std::move (image);
    }

    changes.announce();
}

namespace
{
    template <typename Table>
    std::optional<typename Table::mapped_type> find (const Table& table, const juce::String& key)
    {
        if (const auto found = table.find (key); found != table.end())
            return found->second;

        return std::nullopt;
    }
}

std::optional<juce::Image> PictureModel::imageOf (const juce::String& pictureId) const
{
    const juce::ScopedLock lock (dataLock);
    return find (images, pictureId);
}

std::optional<juce::Image> PictureModel::fullSizeImageOf (const juce::String& pictureId)
{
    const auto address = fullSizeAddressOf (pictureId);

    if (address.isEmpty())
        return std::nullopt;

    {
        const juce::ScopedLock lock (dataLock);

        if (heldFullSize.isValid() && heldFullSizeAddress == address)
            return heldFullSize;
    }

    auto image = fullSizePictures->find (address);

    if (! image.isValid())
        return std::nullopt;

    // Held in place of the last one: an instance holds one full-size picture at most.
    const juce::ScopedLock lock (dataLock);
    heldFullSizeAddress = address;
    heldFullSize = image;
    return image;
}

void PictureModel::letGoOfFullSizeExcept (const juce::String& pictureId)
{
    const auto address = pictureId.isEmpty() ? juce::String() : fullSizeAddressOf (pictureId);
    const juce::ScopedLock lock (dataLock);

    if (address.isEmpty() || heldFullSizeAddress != address)
    {
        heldFullSizeAddress = {};
        heldFullSize = {};
    }
}

std::optional<juce::String> PictureModel::descriptionOf (const juce::String& pictureId) const
{
    const juce::ScopedLock lock (dataLock);
    return find (descriptions, pictureId);
}

void PictureModel::forgetFailedDownloads()
{
    const juce::ScopedLock lock (dataLock);
    failedDownloads.clear();
}
