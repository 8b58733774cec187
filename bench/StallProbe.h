#pragma once

#include <juce_events/juce_events.h>

/** Posts a probe to the message thread every few milliseconds and keeps the worst lateness:
    how long the message thread was kept from its queue. */
class StallProbe : private juce::Thread
{
public:
    explicit StallProbe (int intervalMsToUse = 5) :
        juce::Thread ("Stall probe"), intervalMs (intervalMsToUse) { startThread(); }
    ~StallProbe() override { stopThread (1000); }

    /** Message thread. */
    void reset() { worstMs = 0.0; }
    double worst() const { return worstMs; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            const auto posted = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::callAsync ([this, posted] { worstMs = juce::jmax (worstMs, juce::Time::getMillisecondCounterHiRes() - posted); });
            wait (intervalMs);
        }
    }

    const int intervalMs;
    double worstMs = 0.0;
};
