/*
 * Counts free slots under a mutex: a Slot takes one when made, sleeping while none is free, and
 * its destructor returns it and wakes one waiter.
 */
#include "sync/DecoderSlots.h"

#include "sync/UsableCores.h"

#include <algorithm>

DecoderSlots& DecoderSlots::shared()
{
    static DecoderSlots slots (UsableCores::count() - 1);
    return slots;
}

// A count of 0 or less becomes 1, or every Slot would wait for ever.
DecoderSlots::DecoderSlots (int slotsAtOnce) :
    numSlots (std::max (1, slotsAtOnce)), numFree (numSlots) {}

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
