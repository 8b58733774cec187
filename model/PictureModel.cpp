#include "model/PictureModel.h"

#include "model/SessionProperties.h"
#include "net/InputLimits.h"
#include "sync/JobsNamed.h"
#include "sync/JobsWhere.h"
#include "sync/PictureArchive.h"
#include "sync/PictureDownloaderJob.h"
#include "sync/PictureItem.h"
#include "sync/PictureRefresh.h"
#include "sync/PictureRefreshJob.h"
#include "sync/ProjectsDocument.h"

PictureModel::PictureModel (juce::CriticalSection& lock,
                            SessionBinding& bindingToUse,
                            ProjectCatalogue& catalogueToUse,
                            ChangeSignal& changesToUse,
                            const JobContext& context,
                            InstanceJobs& pool) :
    dataLock (lock),
    binding (bindingToUse),
    catalogue (catalogueToUse),
    changes (changesToUse),
    jobContext (context),
    picturePool (pool)
{
}

PictureModel::~PictureModel() = default;

PictureTables PictureModel::tables()
{
    return { order, images, fullSizeImages, descriptions, files };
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

    /** Takes the requested pictures that the session's archive holds from there instead of
        the network, so that a file the service cannot hand out any more is not lost from
        the archive when it is rewritten. */
    std::map<juce::String, PictureFile> takeFromArchive (const juce::ValueTree& state,
                                                         std::vector<PictureBatchDownload::Request>& requests,
                                                         DecodingBudget& budget)
    {
        std::map<juce::String, PictureFile> pictures;

        if (requests.empty() || archiveBlock (state, SessionProperties::pictures) == nullptr)
            return pictures;

        const auto archived = decodeArchiveTable (state, SessionProperties::pictures);

        requests.erase (std::remove_if (requests.begin(),
                                        requests.end(),
                                        [&] (const PictureBatchDownload::Request& request) {
                                            const auto file = archived.find (request.id);

                                            if (file == archived.end())
                                                return false;

                                            auto picture = PictureFile::fromBase64 (file->second, &budget);

                                            if (! picture.has_value())
                                                return false;

                                            pictures.emplace (request.id, std::move (*picture));
                                            return true;
                                        }),
                        requests.end());

        return pictures;
    }
}

void PictureModel::refresh()
{
    // Whatever an earlier rebuild still fetches belongs to the binding it was made for.
    cancelRefresh();

    auto& state = binding.state();
    const SelectedIds selected (state);

    if (! selected.complete())
    {
        clear();
        return;
    }

    if (const auto track = selected.key(); track != refreshedTrack)
    {
        cancelFullSizeDownloads();
        refreshedTrack = track;
    }

    std::shared_ptr<PictureRefresh> refresh;
    std::vector<PictureBatchDownload::Request> requests;

    {
        const juce::ScopedLock lock (dataLock);
        const auto* items = ProjectsDocument::findTrackItems (catalogue.document(), selected.project, selected.version, selected.track);

        // Items of any other shape are as good as none: the archive is the better source then.
        if (items != nullptr && items->is_object())
        {
            refresh = std::make_shared<PictureRefresh> (*items);
            requests = refresh->missingPictures (tables());
        }
    }

    if (refresh == nullptr)
    {
        restoreArchive();
        return;
    }

    // What the session's archive holds shows at once; the rest follows as it arrives. Both
    // decode within one budget.
    const auto budget = std::make_shared<DecodingBudget>();
    auto archived = takeFromArchive (state, requests, *budget);

    {
        // A file that failed is tried again in the next sync round, not at every rebuild.
        const juce::ScopedLock lock (dataLock);
        requests.erase (std::remove_if (requests.begin(),
                                        requests.end(),
                                        [this] (const PictureBatchDownload::Request& request) { return failedDownloads.count (request.address) > 0; }),
                        requests.end());
    }

    apply (*refresh, std::move (archived));

    if (requests.empty())
    {
        writeArchive();
        changes.announce();
        return;
    }

    runningRefresh = refresh;
    picturePool.addJob (new PictureRefreshJob (jobContext, *this, refresh, std::move (requests), budget));
    changes.announce();
}

void PictureModel::apply (const PictureRefresh& refresh, std::map<juce::String, PictureFile> pictures)
{
    int numRemoved = 0;

    {
        const juce::ScopedLock lock (dataLock);
        auto pictureTables = tables();
        numRemoved = refresh.apply (pictureTables, std::move (pictures));
    }

    for (int i = 0; i < numRemoved; ++i)
        changes.announce();
}

void PictureModel::pictureFetched (const std::shared_ptr<const PictureRefresh>& refresh,
                                   const PictureBatchDownload::Request& request,
                                   std::optional<PictureFile> picture)
{
    if (refresh == nullptr || refresh != runningRefresh)
        return;

    if (! picture.has_value())
    {
        rememberFailedDownload (request.address);
        return;
    }

    std::map<juce::String, PictureFile> arrived;
    arrived.emplace (request.id, std::move (*picture));
    apply (*refresh, std::move (arrived));
    changes.announce();
}

void PictureModel::pictureRefreshFinished (const std::shared_ptr<const PictureRefresh>& refresh)
{
    if (refresh == nullptr || refresh != runningRefresh)
        return;

    runningRefresh.reset();
    writeArchive();
    changes.announce();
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

    auto& state = binding.state();
    state.setProperty (SessionProperties::imageIndex, 0, nullptr);
    state.removeProperty (SessionProperties::pictures, nullptr);
    state.removeProperty (SessionProperties::positions, nullptr);

    {
        const juce::ScopedLock lock (dataLock);
        tables().clear();
        leavesPicturesOut = false;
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
    const SelectedIds selected (binding.state());
    const auto currentId = galleryPosition().pictureId();

    const juce::ScopedLock lock (dataLock);
    const auto* items = ProjectsDocument::findTrackItems (catalogue.document(), selected.project, selected.version, selected.track);
    const auto* item = items != nullptr ? ProjectsDocument::findPictureItem (*items, currentId) : nullptr;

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
    juce::StringArray orderNow;
    PictureArchive::TextTable filesNow, descriptionsNow;

    {
        const juce::ScopedLock lock (dataLock);
        orderNow = order;
        filesNow = files;
        descriptionsNow = descriptions;
    }

    auto& state = binding.state();

    auto write = [&] (const juce::Identifier& name, juce::MemoryBlock block) {
        if (const auto* current = archiveBlock (state, name); current != nullptr && *current == block)
            return;

        state.setProperty (name, juce::var (std::move (block)), nullptr);
        binding.markSessionChanged();
    };

    auto positionsBlock = PictureArchive::encodeOrder (orderNow);
    auto descriptionsBlock = PictureArchive::encodeTable (descriptionsNow);

    // The archive stays within what a chunk may be when it is read back (SessionChunk): each
    // block travels as Base64 (four characters for three bytes) beside a few hundred bytes
    // of binding. A chunk the reader refused would lose the binding with the pictures, so
    // the pictures that do not fit are left out instead.
    constexpr juce::int64 bindingReserve = 64 * 1024;
    const auto roomInChunk = (InputLimits::maximumSessionChunkBytes - bindingReserve) * 3 / 4
                             - static_cast<juce::int64> (positionsBlock.getSize() + descriptionsBlock.getSize());
    const auto stored = PictureArchive::fitting (filesNow, orderNow, std::min (InputLimits::maximumArchiveBytes, roomInChunk));

    {
        const juce::ScopedLock lock (dataLock);
        leavesPicturesOut = stored.size() < filesNow.size();
    }

    write (SessionProperties::positions, std::move (positionsBlock));
    write (SessionProperties::pictures, PictureArchive::encodeTable (stored));
    write (SessionProperties::descriptions, std::move (descriptionsBlock));
}

bool PictureModel::archiveLeavesPicturesOut() const
{
    const juce::ScopedLock lock (dataLock);
    return leavesPicturesOut;
}

void PictureModel::restoreArchive()
{
    auto& state = binding.state();

    if (archiveBlock (state, SessionProperties::pictures) == nullptr)
        return;

    const auto archivedFiles = decodeArchiveTable (state, SessionProperties::pictures);
    const auto archivedDescriptions = decodeArchiveTable (state, SessionProperties::descriptions);
    const auto* orderBlock = archiveBlock (state, SessionProperties::positions);
    auto archivedOrder = orderBlock != nullptr ? PictureArchive::decodeOrder (*orderBlock) : juce::StringArray();

    std::map<juce::String, PictureFile> decoded;
    DecodingBudget budget;

    for (const auto& [id, text] : archivedFiles)
        if (auto picture = PictureFile::fromBase64 (text, &budget))
            decoded.emplace (id, std::move (*picture));

    {
        const juce::ScopedLock lock (dataLock);
        auto pictureTables = tables();
        pictureTables.order = std::move (archivedOrder);

        for (auto& [id, picture] : decoded)
        {
            pictureTables.store (id, std::move (picture));

            if (const auto description = archivedDescriptions.find (id); description != archivedDescriptions.end())
                pictureTables.describe (id, description->second);
        }
    }

    state.setProperty (SessionProperties::imageIndex, 0, nullptr);
    changes.announce();
}

void PictureModel::requestFullSize (const juce::String& pictureId)
{
    const auto jobName = PictureDownloaderJob::jobNameFor (pictureId);

    if (picturePool.getNamesOfAllJobs (false).contains (jobName))
        return;

    // The gallery asks whenever it shows the picture: a file that failed waits for the next sync round.
    if (downloadFailed (fullSizeAddressOf (pictureId)))
        return;

    picturePool.addJob (new PictureDownloaderJob (jobContext, *this, jobName, pictureId));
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

void PictureModel::storeFullSizePicture (const juce::String& pictureId, juce::Image image)
{
    {
        const juce::ScopedLock lock (dataLock);
        fullSizeImages[pictureId] = std::move (image);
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

std::optional<juce::Image> PictureModel::fullSizeImageOf (const juce::String& pictureId) const
{
    const juce::ScopedLock lock (dataLock);
    return find (fullSizeImages, pictureId);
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
