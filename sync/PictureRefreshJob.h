#pragma once

#include "sync/PictureBatchDownload.h"
#include "sync/PictureRefresh.h"
#include "sync/PictureTarget.h"
#include "sync/ProcessorJob.h"

#include <memory>

/**
    Fetches the plug-in-size files a rebuild of the picture model is missing, on the
    picture pool, and hands each decoded file to its instance's message thread as soon as
    it arrives (PictureTarget), then tells it that the set is complete.

    Every hand-over carries the rebuild it belongs to: the instance applies only those of
    the rebuild it is still waiting for, so a re-bind never mixes two tracks' pictures.
    Asking the job to stop (a newer rebuild, the instance's destruction) cancels the
    transfers in progress.
*/
class PictureRefreshJob : public ProcessorJob, private juce::Thread::Listener
{
public:
    PictureRefreshJob (const JobContext& context,
                       PictureTarget& target,
                       std::shared_ptr<const PictureRefresh> refresh,
                       std::vector<PictureBatchDownload::Request> requests,
                       std::shared_ptr<DecodingBudget> budget);
    ~PictureRefreshJob() override;

    JobStatus runJob() override;

    static constexpr const char* jobName = "Picture refresh";

private:
    void exitSignalSent() override;

    PictureTarget& target;
    const std::shared_ptr<const PictureRefresh> refresh;
    const std::vector<PictureBatchDownload::Request> requests;
    PictureBatchDownload batch;

    JUCE_DECLARE_NON_COPYABLE (PictureRefreshJob)
};
