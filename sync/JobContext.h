#pragma once

#include "sync/MessageThreadCaller.h"
#include "sync/ProcessorGate.h"
#include "sync/SharedWorkers.h"

#include <memory>

/**
    What every job of an instance is made with: the way back to its instance, and the work
    the instances of the process share.

    The message-thread caller belongs to the instance: a job may use it only inside the gate
    (ProcessorJob does that). The shared caches are reference-counted, so a job that keeps
    its own reference still finds them after the last instance has gone.
*/
struct JobContext
{
    std::shared_ptr<ProcessorGate> gate;
    MessageThreadCaller& messageThread;
    SharedWorkers& shared;

    /** Tells the instance apart from the others in the process when they share answers. */
    juce::uint64 instanceId;
};
