/*
 * Collects results under a mutex and swaps them out as one batch. The batchOnItsWay flag is set at
 * hand-over and cleared by applied(), which at once sends whatever gathered meanwhile.
 */
#include "sync/PictureArrivals.h"

PictureArrivals::PictureArrivals (HandOver handOverToUse) :
    handOver (std::move (handOverToUse)) {}

void PictureArrivals::add (const juce::String& id, PictureFile picture)
{
    std::unique_lock<std::mutex> lock (mutex);
    waiting.pictures[id] = std::move (picture);
    handOverIfFree (lock);
}

void PictureArrivals::addFailure (const juce::String& address)
{
    std::unique_lock<std::mutex> lock (mutex);
    waiting.failedAddresses.push_back (address);
    handOverIfFree (lock);
}

void PictureArrivals::finish()
{
    std::unique_lock<std::mutex> lock (mutex);
    waiting.complete = true;
    handOverIfFree (lock);
}

void PictureArrivals::applied()
{
    std::unique_lock<std::mutex> lock (mutex);
    batchOnItsWay = false;
    handOverIfFree (lock);
}

void PictureArrivals::handOverIfFree (std::unique_lock<std::mutex>& lock)
{
    if (batchOnItsWay || waiting.isEmpty())
        return;

    batchOnItsWay = true;
    Batch batch;
    std::swap (batch, waiting);
    // Unlocked first: if handOver called its callback before returning, applied() would otherwise
    // block on this same non-recursive mutex.
    lock.unlock();

    handOver (std::move (batch), [arrivals = shared_from_this()] { arrivals->applied(); });
}
