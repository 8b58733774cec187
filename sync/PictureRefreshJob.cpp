#include "sync/PictureRefreshJob.h"

PictureRefreshJob::PictureRefreshJob (const JobContext& context,
                                      PictureTarget& targetToUse,
                                      std::shared_ptr<const PictureRefresh> refreshToFinish,
                                      std::vector<PictureBatchDownload::Request> requestsToFetch,
                                      std::shared_ptr<DecodingBudget> budget) :
    ProcessorJob (jobName, context),
    target (targetToUse),
    refresh (std::move (refreshToFinish)),
    requests (std::move (requestsToFetch)),
    batch (PictureBatchDownload::maximumConnections, ApiRequest::defaultConnectionTimeoutMs, context.shared.pictures, std::move (budget), context.instanceId)
{
    addListener (this);
}

PictureRefreshJob::~PictureRefreshJob() { removeListener (this); }

void PictureRefreshJob::exitSignalSent() { batch.cancel(); }

juce::ThreadPoolJob::JobStatus PictureRefreshJob::runJob()
{
    if (shouldExit())
        return jobHasFinished;

    batch.run (requests,
               [this] (const PictureBatchDownload::Request& request, std::optional<PictureFile> picture) {
                   // A cancelled transfer is no failure of the file: it must not be remembered as one.
                   if (shouldExit())
                       return;

                   postToMessageThread ([&target = target, refreshToFinish = refresh, request, picture = std::move (picture)]() mutable { target.pictureFetched (refreshToFinish, request, std::move (picture)); });
               });

    if (! shouldExit())
        postToMessageThread ([&target = target, refreshToFinish = refresh] { target.pictureRefreshFinished (refreshToFinish); });

    return jobHasFinished;
}
