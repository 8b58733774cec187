/*
 * Runs the work on the pool thread and posts its completion, if it returns one, to the message
 * thread.
 */
#include "sync/RequestJob.h"

RequestJob::RequestJob (const juce::String& name, const JobContext& context, Work workToRun) :
    ProcessorJob (name, context), work (std::move (workToRun))
{
}

juce::ThreadPoolJob::JobStatus RequestJob::runJob()
{
    if (shouldExit())
        return jobHasFinished;

    if (auto completion = work (cancellation))
        postToMessageThread (std::move (completion));

    return jobHasFinished;
}
