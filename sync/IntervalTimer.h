#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/**
    Calls timerCallback() on the message thread once every interval, as juce::Timer does, but
    from a thread that sleeps until the next call is due (IntervalTimerThread).

    While any juce::Timer runs, JUCE's timer thread wakes at least ten times a second, however
    long the timer's interval: a call every 30 s costs 300 wake-ups where this costs one. Meant
    for intervals of a second or more, where a call a few milliseconds late does not matter.

    Message thread only, as juce::Timer.
*/
class IntervalTimer
{
public:
    IntervalTimer();
    virtual ~IntervalTimer();

    virtual void timerCallback() = 0;

    /** Starts (or restarts) the calls: the first one an interval from now. */
    void startTimer (int intervalMs);

    /** No further call, also none that is already on its way to the message thread. */
    void stopTimer();

    bool isTimerRunning() const noexcept { return interval > 0; }
    int getTimerInterval() const noexcept { return interval; }

    /** What the sleeping thread holds of a timer: the timer while it lives (read and written
        on the message thread only) and which start of it the thread serves. */
    struct Handle
    {
        IntervalTimer* timer = nullptr;
    };

private:
    friend class IntervalTimerThread;

    /** A call of the start that the thread served, on the message thread. */
    void deliver (juce::uint64 start);

    const std::shared_ptr<Handle> handle;
    int interval = 0;
    juce::uint64 currentStart = 0;

    JUCE_DECLARE_NON_COPYABLE (IntervalTimer)
};
