#include "sync/ProcessorJob.h"

#include "plugin/VolsnapPluginAudioProcessor.h"

ProcessorJob::ProcessorJob (const juce::String& name, VolsnapPluginAudioProcessor& processorToUse) :
    juce::ThreadPoolJob (name),
    processor (processorToUse),
    gate (processorToUse.jobGate)
{
    addListener (&cancellation);
}

ProcessorJob::~ProcessorJob()
{
    removeListener (&cancellation);
}

void ProcessorJob::postToMessageThread (std::function<void (VolsnapPluginAudioProcessor&)> function)
{
    withProcessor ([&] (VolsnapPluginAudioProcessor& target)
                   {
                       target.messageThread.post ([&target, function = std::move (function)] { function (target); });
                   });
}
