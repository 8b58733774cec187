/*
 * Wraps the work in a job whose name is the only handle by which cancel and isPending find it
 * again.
 */
#include "sync/RequestRunner.h"

#include "sync/JobsNamed.h"

RequestRunner::RequestRunner (const JobContext& contextToUse, InstanceJobs& requestPool) :
    context (contextToUse), pool (requestPool) {}

void RequestRunner::run (const juce::String& jobName, RequestJob::Work work)
{
    pool.addJob (new RequestJob (jobName, context, std::move (work)));
}

void RequestRunner::cancel (const juce::String& jobName)
{
    JobsNamed named (jobName);
    pool.removeAllJobs (true, 0, &named);
}

bool RequestRunner::isPending (const juce::String& jobName) const
{
    // Passing false includes the jobs still queued.
    return pool.getNamesOfAllJobs (false).contains (jobName);
}
