#include "sync/PictureRefreshJob.h"

#include "net/InputLimits.h"
#include "sync/DecodingAllowance.h"
#include "sync/FreedMemory.h"
#include "sync/PictureArchive.h"

namespace
{
    /** Hands each batch to the instance's message thread while the instance lives. */
    PictureArrivals::HandOver handOverTo (const JobContext& context, PictureTarget& target, std::shared_ptr<const PictureRefresh> refresh)
    {
        return [gate = context.gate, &messageThread = context.messageThread, &target, refresh] (PictureArrivals::Batch batch, std::function<void()> whenApplied) {
            gate->ifOpen ([&] {
                messageThread.post ([&target, refresh, batch = std::move (batch), whenApplied = std::move (whenApplied)]() mutable {
                    target.picturesFetched (refresh, std::move (batch));
                    whenApplied();
                });
            });
        };
    }
}

PictureRefreshJob::PictureRefreshJob (const JobContext& context,
                                      PictureTarget& target,
                                      std::shared_ptr<const PictureRefresh> refresh,
                                      Sources sourcesToUse) :
    ProcessorJob (jobName, context),
    sources (std::move (sourcesToUse)),
    budget (context.shared.pictureBudget),
    decoded (context.shared.decodedPictures),
    arrivals (std::make_shared<PictureArrivals> (handOverTo (context, target, std::move (refresh)))),
    batch (PictureBatchDownload::maximumConnections, ApiRequest::defaultConnectionTimeoutMs, context.shared.pictures, budget, context.instanceId)
{
    addListener (this);
}

PictureRefreshJob::~PictureRefreshJob() { removeListener (this); }

void PictureRefreshJob::exitSignalSent() { batch.cancel(); }

std::vector<PictureBatchDownload::Request> PictureRefreshJob::decodeArchived()
{
    if (sources.archivedFiles == nullptr)
        return sources.requests;

    auto archived = PictureArchive::decodeTable (*sources.archivedFiles);
    std::vector<PictureBatchDownload::Request> toFetch;

    // By value: the id may be the key of the entry it erases.
    auto decode = [&] (const juce::String id) {
        const auto file = archived.find (id);

        if (file == archived.end())
            return false;

        // Decoded before (the same file in another instance's track): it decodes, and needs no
        // pixels of the budget a second time.
        if (auto key = PictureFile::contentKeyOf (file->second); decoded->contains (key))
        {
            arrivals->add (id, PictureFile { {}, file->second, std::move (key) });
            archived.erase (file);
            return true;
        }

        DecodingAllowance allowance (InputLimits::pluginSizePicture, budget.get());
        auto picture = PictureFile::fromBase64 (file->second, &allowance);
        archived.erase (file);

        if (! picture.has_value())
            return false;

        handOver (id, std::move (*picture));
        return true;
    };

    for (const auto& request : sources.requests)
    {
        if (shouldExit())
            return {};

        if (! decode (request.id))
            toFetch.push_back (request);
    }

    if (sources.everyArchivedFile)
    {
        // What the order does not list (a damaged archive) still shows, after the rest.
        for (const auto& id : sources.heldIds)
            archived.erase (id);

        while (! archived.empty() && ! shouldExit())
            decode (archived.begin()->first);
    }

    return toFetch;
}

juce::ThreadPoolJob::JobStatus PictureRefreshJob::runJob()
{
    if (shouldExit())
        return jobHasFinished;

    // This thread and the batch's are ours: an exception leaving them would end the host.
    // Run out of memory decoding or handing pictures over, the rebuild ends with what arrived.
    try
    {
        fetchAndHandOver();
    }
    catch (...)
    {
        try
        {
            if (! shouldExit())
                arrivals->finish();
        }
        catch (...)
        {
        }
    }

    return jobHasFinished;
}

void PictureRefreshJob::fetchAndHandOver()
{
    auto requests = decodeArchived();

    requests.erase (std::remove_if (requests.begin(),
                                    requests.end(),
                                    [this] (const PictureBatchDownload::Request& request) {
                                        return request.address.isEmpty() || sources.failedAddresses.count (request.address) > 0;
                                    }),
                    requests.end());

    if (! shouldExit() && ! requests.empty())
        batch.run (requests,
                   [this] (const PictureBatchDownload::Request& request, std::optional<PictureFile> picture) {
                       // A cancelled transfer is no failure of the file: it must not be remembered as one.
                       if (shouldExit())
                           return;

                       try
                       {
                           if (picture.has_value())
                               handOver (request.id, std::move (*picture));
                           else
                               arrivals->addFailure (request.address);
                       }
                       catch (...)
                       {
                           // Out of memory: this picture is left out; the others still arrive.
                       }
                   });

    if (! shouldExit())
        arrivals->finish();

    // The pictures decoded here went to the decoded-picture cache, pushing older ones out:
    // without this, the process's resident memory would keep the pixels freed meanwhile.
    FreedMemory::giveBack();
}

void PictureRefreshJob::handOver (const juce::String& id, PictureFile picture)
{
    decoded->keep (picture.key, picture.image);
    picture.image = {};
    arrivals->add (id, std::move (picture));
}
