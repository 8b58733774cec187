/*
 * Counts free slots under a mutex: a Slot takes one on construction, sleeping while none is free,
 * and its destructor returns it and wakes one waiter.
 */
#include "sync/DecoderSlots.h"

#include <algorithm>
#include <thread>

DecoderSlots& DecoderSlots::shared()
{
    // hardware_concurrency may return 0, hence the floor of one; 8 cores give 7 slots.
    static DecoderSlots slots (std::max (1, static_cast<int> (std::thread::hardware_concurrency()) - 1));
    return slots;
}

DecoderSlots::DecoderSlots (int numSlots) :
    numFree (std::max (1, numSlots)) {}

DecoderSlots::Slot::Slot (DecoderSlots& slotsToUse) :
    slots (slotsToUse)
{
    std::unique_lock<std::mutex> lock (slots.mutex);
    slots.freed.wait (lock, [this] { return slots.numFree > 0; });
    --slots.numFree;
}

DecoderSlots::Slot::~Slot()
{
    {
        const std::lock_guard<std::mutex> lock (slots.mutex);
        ++slots.numFree;
    }

    slots.freed.notify_one();
}
