#include "net/RequestCancellation.h"

#include "net/HttpTransfer.h"

void RequestCancellation::cancel()
{
    // Held while cancelling, so the exchange cannot end and let its client go under our feet;
    // HttpTransfer::cancel() itself never waits.
    const juce::ScopedLock scopedLock (lock);
    cancelled = true;
    cancelledEvent.signal();

    if (transfer != nullptr)
        transfer->cancel();
}

bool RequestCancellation::isCancelled() const
{
    const juce::ScopedLock scopedLock (lock);
    return cancelled;
}

bool RequestCancellation::pauseUnlessCancelled (int milliseconds)
{
    return ! cancelledEvent.wait (milliseconds);
}

bool RequestCancellation::attach (std::shared_ptr<HttpTransfer> transferToCancel)
{
    const juce::ScopedLock scopedLock (lock);

    if (cancelled)
        return false;

    transfer = std::move (transferToCancel);
    return true;
}

void RequestCancellation::detach()
{
    std::shared_ptr<HttpTransfer> ended;

    // Let go outside the lock: the last reference cleans curl's handle up.
    const juce::ScopedLock scopedLock (lock);
    ended.swap (transfer);
}
