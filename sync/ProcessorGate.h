#pragma once

#include <juce_core/juce_core.h>

/**
    Lets background jobs reach their processor only while it is alive.

    Jobs share ownership of the gate, so it outlives the processor. Every access a job
    makes to the processor runs inside ifOpen(); the processor closes the gate while it is
    being destroyed, which waits for an access in progress and turns every later one away.
    A job whose request outlasted the processor therefore never touches it.
*/
class ProcessorGate
{
public:
    ProcessorGate() = default;

    /** Runs the function and returns true while the gate is open; false once it is closed. Any thread. */
    template <typename Function>
    bool ifOpen (Function&& function)
    {
        const juce::ScopedLock scopedLock (lock);

        if (closed)
            return false;

        function();
        return true;
    }

    /** Closes the gate for good, once an access in progress has returned. */
    void close()
    {
        const juce::ScopedLock scopedLock (lock);
        closed = true;
    }

private:
    juce::CriticalSection lock;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (ProcessorGate)
};
