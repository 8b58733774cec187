/*
 * Registers the cancellation as a listener for the job's lifetime, so a stop request reaches it,
 * and posts functions through the gate.
 */
#include "sync/ProcessorJob.h"

ProcessorJob::ProcessorJob (const juce::String& name, const JobContext& context) :
    juce::ThreadPoolJob (name),
    messageThread (context.messageThread),
    gate (context.gate)
{
    addListener (&cancellation);
}

ProcessorJob::~ProcessorJob()
{
    removeListener (&cancellation);
}

void ProcessorJob::postToMessageThread (std::function<void()> function)
{
    whileReachable ([&] { messageThread.post (std::move (function)); });
}
