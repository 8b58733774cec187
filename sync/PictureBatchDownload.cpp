#include "sync/PictureBatchDownload.h"

#include "net/InputLimits.h"
#include "sync/DecodingAllowance.h"

#include <atomic>
#include <mutex>
#include <thread>

// A limit below 1 is raised to 1, since without a worker run() would return with no request
// reported.
PictureBatchDownload::PictureBatchDownload (int limit, int timeoutMs, std::shared_ptr<PictureCache> cacheToUse, std::shared_ptr<DecodingBudget> budgetToUse, juce::uint64 askerToUse) :
    connectionLimit (juce::jmax (1, limit)),
    connectionTimeoutMs (timeoutMs),
    cache (std::move (cacheToUse)),
    budget (budgetToUse != nullptr ? std::move (budgetToUse) : std::make_shared<DecodingBudget>()),
    asker (askerToUse)
{
}

bool PictureBatchDownload::isCancelled() const
{
    const juce::ScopedLock scopedLock (lock);
    return cancelled;
}

void PictureBatchDownload::run (const std::vector<Request>& requests, const Arrival& onArrival)
{
    const auto numWorkers = std::min (requests.size(), static_cast<size_t> (connectionLimit));
    std::vector<std::shared_ptr<PictureFileDownload>> workerDownloads;

    {
        const juce::ScopedLock scopedLock (lock);

        for (size_t i = 0; i < numWorkers; ++i)
        {
            workerDownloads.push_back (std::make_shared<PictureFileDownload> (connectionTimeoutMs, InputLimits::maximumPluginPictureBytes));

            // A batch cancelled before it started fetches nothing.
            if (cancelled)
                workerDownloads.back()->cancel();
        }

        downloads = workerDownloads;
    }

    std::atomic<size_t> nextRequest { 0 };

    auto work = [&] (PictureFileDownload& download) {
        for (auto index = nextRequest++; index < requests.size(); index = nextRequest++)
        {
            const auto& address = requests[index].address;

            // A picture the budget refused may well decode once pictures have given their
            // pixels back, or for an instance with a budget of its own: that failure is not
            // one of the file's to share.
            bool refusedByOwnBudget = false;

            auto fetch = [&]() -> std::optional<PictureFile> {
                const auto bytes = download.fetch (address);

                if (! bytes.has_value())
                    return std::nullopt;

                DecodingAllowance allowance (InputLimits::pluginSizePicture, budget.get());
                auto picture = PictureFile::fromBytes (*bytes, &allowance);
                refusedByOwnBudget = ! picture.has_value() && allowance.refusedByBudget();
                return picture;
            };

            auto notTheFilesFault = [&] { return isCancelled() || refusedByOwnBudget; };
            onArrival (requests[index], cache != nullptr ? cache->get (address, asker, fetch, notTheFilesFault) : fetch());
        }
    };

    std::vector<std::thread> workers;
    workers.reserve (numWorkers);

    for (auto& download : workerDownloads)
        workers.emplace_back (work, std::ref (*download));

    for (auto& worker : workers)
        worker.join();

    const juce::ScopedLock scopedLock (lock);
    downloads.clear();
}

void PictureBatchDownload::cancel()
{
    const juce::ScopedLock scopedLock (lock);
    cancelled = true;

    for (auto& download : downloads)
        download->cancel();
}

std::map<juce::String, PictureFile> PictureBatchDownload::fetchAll (const std::vector<Request>& requests,
                                                                    int connectionLimit)
{
    std::map<juce::String, PictureFile> pictures;
    std::mutex picturesLock;
    PictureBatchDownload batch (connectionLimit);

    batch.run (requests,
               [&] (const Request& request, std::optional<PictureFile> picture) {
                   if (! picture.has_value())
                       return;

                   // Arrivals come from several threads; among requests that share an id, the last
                   // picture stored wins.
                   const std::lock_guard<std::mutex> guard (picturesLock);
                   pictures[request.id] = std::move (*picture);
               });

    return pictures;
}
