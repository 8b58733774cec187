/*
 * Reserves pixels from a shared atomic count without a lock.
 */
#include "sync/DecodingBudget.h"

DecodingBudget::DecodingBudget (juce::int64 pixels) :
    totalPixels (pixels)
{
}

PixelReservation DecodingBudget::reserve (juce::int64 pixels)
{
    auto current = reserved->load();

    do
    {
        // A failed exchange reloads current, so each retry checks what is left now.
        if (pixels <= 0 || pixels > totalPixels - current)
            return {};
    } while (! reserved->compare_exchange_weak (current, current + pixels));

    return { reserved, pixels };
}
