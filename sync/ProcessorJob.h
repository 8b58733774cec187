#pragma once

#include <juce_core/juce_core.h>

#include "net/RequestCancellation.h"
#include "sync/JobContext.h"

#include <functional>
#include <memory>

/**
    A thread-pool job that works for an instance which may be destroyed while it runs.

    Asking the job to stop aborts its request at once (pass `cancellation` to
    ApiRequest::execute). Everything the job does to its instance (through the target it
    was given) goes through whileReachable(), which refuses once the job was asked to stop
    or the instance is being destroyed; requests are made outside it, so no lock is held
    while they wait.
*/
class ProcessorJob : public juce::ThreadPoolJob
{
public:
    ProcessorJob (const juce::String& name, const JobContext& context);
    ~ProcessorJob() override;

    /** Whether the job was made for the instance behind that gate. */
    bool worksFor (const ProcessorGate& processorGate) const { return gate.get() == &processorGate; }

protected:
    /** Runs the function; false (and nothing run) when the instance may no longer be reached. */
    template <typename Function>
    bool whileReachable (Function&& function)
    {
        if (shouldExit())
            return false;

        return gate->ifOpen (std::forward<Function> (function));
    }

    /** Hands a function to the instance's message thread, where it runs only if the
        instance still lives then; dropped at once when the job may no longer reach it. */
    void postToMessageThread (std::function<void()> function);

    RequestCancellation cancellation;

private:
    MessageThreadCaller& messageThread;
    const std::shared_ptr<ProcessorGate> gate;
};
