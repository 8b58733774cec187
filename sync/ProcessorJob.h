#pragma once

#include <juce_core/juce_core.h>

#include "net/RequestCancellation.h"
#include "plugin/ProcessorGate.h"

#include <functional>
#include <memory>

class VolsnapPluginAudioProcessor;

/**
    A thread-pool job that works for a processor which may be destroyed while it runs.

    Asking the job to stop aborts its request at once (pass `cancellation` to
    ApiRequest::execute). Everything the job does to the processor goes through
    withProcessor(), which refuses once the job was asked to stop or the processor is
    being destroyed; requests are made outside it, so no lock is held while they wait.
*/
class ProcessorJob : public juce::ThreadPoolJob
{
public:
    ProcessorJob (const juce::String& name, VolsnapPluginAudioProcessor& processor);
    ~ProcessorJob() override;

    /** Whether the job was made for the processor behind that gate. */
    bool worksFor (const ProcessorGate& processorGate) const { return gate.get() == &processorGate; }

protected:
    /** Runs the function with the processor; false (and nothing run) when that is no longer allowed. */
    template <typename Function>
    bool withProcessor (Function&& function)
    {
        if (shouldExit())
            return false;

        return gate->ifOpen ([&] { function (processor); });
    }

    /** Hands a function to the processor's message thread, where it runs only if the
        processor still lives then; dropped at once when the job may no longer reach it. */
    void postToMessageThread (std::function<void (VolsnapPluginAudioProcessor&)> function);

    RequestCancellation cancellation;

private:
    VolsnapPluginAudioProcessor& processor;
    const std::shared_ptr<ProcessorGate> gate;
};
