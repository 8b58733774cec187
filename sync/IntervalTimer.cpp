#include "sync/IntervalTimer.h"

#include "sync/IntervalTimerThread.h"

IntervalTimer::IntervalTimer() :
    handle (std::make_shared<Handle>())
{
    handle->timer = this;
}

IntervalTimer::~IntervalTimer()
{
    stopTimer();
    handle->timer = nullptr;
}

void IntervalTimer::startTimer (int intervalMs)
{
    interval = std::max (1, intervalMs);
    IntervalTimerThread::schedule (handle, ++currentStart, std::chrono::milliseconds (interval));
}

void IntervalTimer::stopTimer()
{
    if (interval == 0)
        return;

    interval = 0;
    ++currentStart;
    IntervalTimerThread::cancel (handle);
}

void IntervalTimer::deliver (juce::uint64 start)
{
    // A call posted before the timer was stopped or restarted belongs to a start that is over.
    if (start == currentStart && isTimerRunning())
        timerCallback();
}
