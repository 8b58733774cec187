#pragma once

#include "net/ApiRequest.h"
#include "sync/DecodingBudget.h"
#include "sync/PictureCache.h"
#include "sync/PictureFile.h"
#include "sync/PictureFileDownload.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

/**
    Fetches and decodes a set of plug-in-size picture files with a few connections at once
    (within InputLimits::pluginSizePicture).

    Each fetch spends most of its time waiting for the network; overlapping them cuts
    the wait for a whole track to roughly the slowest file of each round. Every file is
    handed over as soon as it is decoded, so a gallery can fill while the rest arrive.

    cancel() may be called from any thread: the transfers in progress end (within curl's
    polling step) and no further one starts.
*/
class PictureBatchDownload
{
public:
    /** A picture to fetch: its id and the address of its file. */
    struct Request
    {
        juce::String id, address;
    };

    /** Called on one of the batch's threads for every request, once: the picture, or
        nothing when no answer arrived or its bytes are no image. */
    using Arrival = std::function<void (const Request&, std::optional<PictureFile>)>;

    /** Connections that are open at the same time at most. */
    static constexpr int maximumConnections = 16;

    /** cache: where files other instances fetched are taken from, and fetched ones kept; none fetches every file.
        budget: where the pixels of the files this batch decodes are reserved from (the process's,
        see SharedWorkers); none gives the batch one of its own.
        asker: who the batch fetches for, in the cache (a failure is handed to each asker once). */
    explicit PictureBatchDownload (int connectionLimit = maximumConnections,
                                   int connectionTimeoutMs = ApiRequest::defaultConnectionTimeoutMs,
                                   std::shared_ptr<PictureCache> cache = nullptr,
                                   std::shared_ptr<DecodingBudget> budget = nullptr,
                                   juce::uint64 asker = 0);

    /** Fetches every request and returns when all are done (or the batch was cancelled);
        arrivals may be reported from several threads at once. */
    void run (const std::vector<Request>& requests, const Arrival& onArrival);

    void cancel();

    /** The pictures whose files arrived and decode as images, by id; the others are left out. */
    static std::map<juce::String, PictureFile> fetchAll (const std::vector<Request>& requests,
                                                         int connectionLimit = maximumConnections);

private:
    const int connectionLimit;
    const int connectionTimeoutMs;
    const std::shared_ptr<PictureCache> cache;
    const std::shared_ptr<DecodingBudget> budget;
    const juce::uint64 asker;

    bool isCancelled() const;

    mutable juce::CriticalSection lock;
    std::vector<std::shared_ptr<PictureFileDownload>> downloads;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (PictureBatchDownload)
};
