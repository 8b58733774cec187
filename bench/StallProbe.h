#pragma once

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <time.h>

/** Posts a probe to the message thread every few milliseconds and keeps the worst lateness:
    how long the message thread was kept from its queue.

    It keeps apart how much of that time the message thread itself was working (the CPU time
    it used while a probe waited): on a machine busy with other work, a thread that waits for
    a core is late too, though the plug-in kept it busy for no longer. */
class StallProbe : private juce::Thread
{
public:
    /** Made on the message thread, whose CPU time it reads. */
    explicit StallProbe (int intervalMsToUse = 5) :
        juce::Thread ("Stall probe"), intervalMs (intervalMsToUse)
    {
        pthread_getcpuclockid (pthread_self(), &messageThreadClock);
        startThread();
    }

    ~StallProbe() override { stopThread (1000); }

    /** Starts again: what the probes posted before this find counts no more, even when they
        reach the message thread only after it (a stall before the measured part is no part of
        it). Message thread. */
    void reset()
    {
        worstMs = worstWorkingMs = 0.0;
        resetAt = juce::Time::getMillisecondCounterHiRes();
    }

    double worst() const { return worstMs; }

    /** The most CPU time the message thread used while one probe waited for it. */
    double worstWorking() const { return worstWorkingMs; }

private:
    double messageThreadCpuMs() const
    {
        timespec time {};
        clock_gettime (messageThreadClock, &time);
        return static_cast<double> (time.tv_sec) * 1000.0 + static_cast<double> (time.tv_nsec) / 1.0e6;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto posted = juce::Time::getMillisecondCounterHiRes();
            const auto postedCpu = messageThreadCpuMs();

            juce::MessageManager::callAsync ([this, posted, postedCpu] {
                if (posted < resetAt)
                    return;

                worstMs = juce::jmax (worstMs, juce::Time::getMillisecondCounterHiRes() - posted);
                worstWorkingMs = juce::jmax (worstWorkingMs, messageThreadCpuMs() - postedCpu);
            });

            wait (intervalMs);
        }
    }

    const int intervalMs;
    clockid_t messageThreadClock {};
    double worstMs = 0.0, worstWorkingMs = 0.0, resetAt = 0.0;
};
