#include "sync/PictureBatchDownload.h"

#include "net/ApiRequest.h"
#include "sync/PictureFileDownload.h"

#include <atomic>
#include <thread>

std::map<juce::String, PictureFile> PictureBatchDownload::fetchAll (const std::vector<Request>& requests,
                                                                    int connectionLimit)
{
    // Each worker claims the next request and writes only its own slot, so the results need no lock.
    std::vector<std::optional<PictureFile>> results (requests.size());
    std::atomic<size_t> nextRequest{0};

    auto work = [&]
    {
        // The caller waits on the message thread: a host that cannot be reached must not freeze it for long.
        PictureFileDownload download (ApiRequest::messageThreadConnectionTimeoutMs);

        for (auto index = nextRequest++; index < requests.size(); index = nextRequest++)
            if (auto bytes = download.fetch (requests[index].address))
                results[index] = PictureFile::fromBytes (*bytes);
    };

    const auto numWorkers = std::min (requests.size(), static_cast<size_t> (juce::jmax (1, connectionLimit)));
    std::vector<std::thread> workers;
    workers.reserve (numWorkers);

    for (size_t i = 0; i < numWorkers; ++i)
        workers.emplace_back (work);

    for (auto& worker : workers)
        worker.join();

    std::map<juce::String, PictureFile> pictures;

    for (size_t i = 0; i < requests.size(); ++i)
        if (results[i].has_value())
            pictures[requests[i].id] = std::move (*results[i]);

    return pictures;
}
