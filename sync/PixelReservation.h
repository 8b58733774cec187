#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/**
    Pixels taken from a DecodingBudget for one decoded picture, given back when the
    reservation goes: moved along with the picture's pixels, it is given back exactly once,
    by whichever holder is destroyed last.

    Giving back is one atomic step on any thread: it never locks or waits, so the message
    thread may drop the last picture. The count it gives back to outlives the budget it came
    from: a picture kept after the last instance has gone gives its pixels back safely.
*/
class PixelReservation
{
public:
    /** What a budget counts reserved pixels in; shared with every reservation it made. */
    using Count = std::shared_ptr<std::atomic<juce::int64>>;

    /** Reserves nothing. */
    PixelReservation() = default;

    /** Holds pixels already added to the count. */
    PixelReservation (Count reservedCount, juce::int64 pixels) noexcept;

    PixelReservation (PixelReservation&& other) noexcept;
    PixelReservation& operator= (PixelReservation&& other) noexcept;
    ~PixelReservation();

    juce::int64 pixels() const noexcept { return numPixels; }

    /** Gives the pixels back now (if it holds any). */
    void release() noexcept;

private:
    Count count;
    juce::int64 numPixels = 0;

    JUCE_DECLARE_NON_COPYABLE (PixelReservation)
};
