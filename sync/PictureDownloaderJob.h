#pragma once

#include <juce_core/juce_core.h>

#include "net/ApiRequest.h"
#include "net/InputLimits.h"
#include "sync/FullSizePictureCache.h"
#include "sync/PictureFileDownload.h"
#include "sync/PictureTarget.h"
#include "sync/ProcessorJob.h"
#include "sync/SharedWorkers.h"

/**
    Fetches the full-size file of one picture of the bound track on the picture pool and
    hands its image to its instance (PictureTarget).

    Its name is the picture id followed by "_hd", by which a pending request for the
    same picture is recognised. When the pool asks it to stop (the instance is being
    destroyed) the download is cancelled; a download that outlasts the instance finds
    the job's gate closed and never touches it.

    The image goes into the full-size cache it is given (the process's, shared by its
    instances): an instance that asks for a file while it is on its way, or while the cache
    keeps it, shares that download and that decoded image.
*/
class PictureDownloaderJob : public ProcessorJob, private juce::Thread::Listener
{
public:
    PictureDownloaderJob (const JobContext& context,
                          PictureTarget& target,
                          const juce::String& jobName,
                          const juce::String& pictureId,
                          std::shared_ptr<FullSizePictureCache> cache);
    ~PictureDownloaderJob() override;

    JobStatus runJob() override;

    /** The name of the job that fetches a picture. */
    static juce::String jobNameFor (const juce::String& pictureId);

private:
    void exitSignalSent() override;

    PictureTarget& target;
    const juce::String pictureId;
    const juce::uint64 asker;
    const std::shared_ptr<FullSizePictureCache> cache;
    PictureFileDownload download { ApiRequest::defaultConnectionTimeoutMs, InputLimits::maximumFullPictureBytes };

    JUCE_DECLARE_NON_COPYABLE (PictureDownloaderJob)
};
