#pragma once

#include "sync/InstanceJobs.h"
#include "sync/JobContext.h"
#include "sync/RequestJob.h"

/**
    Runs the requests the user started (a login code, a login poll, a new track) off the
    message thread, on the instance's share of the request pool. Requests are known by their
    job name. Message thread.
*/
class RequestRunner
{
public:
    RequestRunner (const JobContext& context, InstanceJobs& requestPool);

    /** Queues the request; see RequestJob. */
    void run (const juce::String& jobName, RequestJob::Work work);

    /** Drops the queued requests of that name and aborts a running one, without waiting for it. */
    void cancel (const juce::String& jobName);

    /** Whether a request of that name is queued or running. */
    bool isPending (const juce::String& jobName) const;

private:
    const JobContext context;
    InstanceJobs& pool;

    JUCE_DECLARE_NON_COPYABLE (RequestRunner)
};
