#include "sync/RequestJob.h"

RequestJob::RequestJob (const juce::String& name, VolsnapPluginAudioProcessor& processor, Work workToRun) :
    ProcessorJob (name, processor), work (std::move (workToRun))
{
}

juce::ThreadPoolJob::JobStatus RequestJob::runJob()
{
    if (shouldExit())
        return jobHasFinished;

    if (auto completion = work (cancellation))
        postToMessageThread ([completion = std::move (completion)] (VolsnapPluginAudioProcessor&) { completion(); });

    return jobHasFinished;
}
