#include "sync/PictureRefreshJob.h"

#include "plugin/VolsnapPluginAudioProcessor.h"

PictureRefreshJob::PictureRefreshJob (VolsnapPluginAudioProcessor& processor,
                                      std::shared_ptr<const PictureRefresh> refreshToFinish,
                                      std::vector<PictureBatchDownload::Request> requestsToFetch,
                                      std::shared_ptr<DecodingBudget> budget) :
    ProcessorJob (jobName, processor),
    refresh (std::move (refreshToFinish)),
    requests (std::move (requestsToFetch)),
    batch (PictureBatchDownload::maximumConnections, ApiRequest::defaultConnectionTimeoutMs, processor.sharedWork->pictures, std::move (budget))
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
               [this] (const PictureBatchDownload::Request& request, std::optional<PictureFile> picture)
               {
                   // A cancelled transfer is no failure of the file: it must not be remembered as one.
                   if (shouldExit())
                       return;

                   postToMessageThread ([refreshToFinish = refresh, request, picture = std::move (picture)] (
                                            VolsnapPluginAudioProcessor& processor) mutable
                                        { processor.pictureFetched (refreshToFinish, request, std::move (picture)); });
               });

    if (! shouldExit())
        postToMessageThread ([refreshToFinish = refresh] (VolsnapPluginAudioProcessor& processor)
                             { processor.pictureRefreshFinished (refreshToFinish); });

    return jobHasFinished;
}
