#include "net/RequestCancellation.h"

void RequestCancellation::cancel()
{
    // Held while cancelling, so the exchange cannot destroy the stream under our feet.
    const juce::ScopedLock scopedLock (lock);
    cancelled = true;

    if (stream != nullptr)
        stream->cancel();
}

bool RequestCancellation::isCancelled() const
{
    const juce::ScopedLock scopedLock (lock);
    return cancelled;
}

bool RequestCancellation::attach (juce::WebInputStream& streamToCancel)
{
    const juce::ScopedLock scopedLock (lock);

    if (cancelled)
        return false;

    stream = &streamToCancel;
    return true;
}

void RequestCancellation::detach()
{
    const juce::ScopedLock scopedLock (lock);
    stream = nullptr;
}
