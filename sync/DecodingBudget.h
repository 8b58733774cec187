#pragma once

#include "sync/PixelReservation.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/**
    How many pixels the decoded plug-in-size pictures of the whole process may hold at once:
    those of every instance's tables, of the process's picture cache and those on their way
    to an instance, whether they came from the service or from a session's archive.

    Each decode reserves the size the file's header claims before anything is allocated for
    it (DecodingAllowance), and the decoded image holds the reservation: the pixels come
    back when the last juce::Image holding them is freed, or at once when the decode fails.
    A picture beyond the budget is refused and is a failed one; it is tried again as any
    failed picture is (the next rebuild of its track), by when pictures that went may have
    given their pixels back.

    Thread-safe, and never waits: every instance's decodes reserve from it at once, and the
    pixels come back on whichever thread lets go of a picture, the message thread included.
*/
class DecodingBudget
{
public:
    /** All the instances' plug-in-size pictures are held decoded while their tracks are
        bound, so the total is what the host pays in memory: 256 megapixels are 1 GB at four
        bytes a pixel. Pictures sized for the plug-in's window come nowhere near (2,000 of the
        reference service's 480 × 270, 400 of 1280 × 500), while sessions that claim more
        (a chunk of a few kilobytes a picture can claim 16 megapixels each, in every instance
        that restores it) are refused before the host's memory runs out. */
    static constexpr juce::int64 pixelsPerProcess = 256 * 1000 * 1000;

    explicit DecodingBudget (juce::int64 pixels = pixelsPerProcess);

    /** The pixels, if that many are left: a reservation holding them, or one holding
        nothing (taking nothing) when they are not. */
    PixelReservation reserve (juce::int64 pixels);

    juce::int64 capacity() const { return totalPixels; }
    juce::int64 pixelsReserved() const { return reserved->load(); }
    juce::int64 pixelsLeft() const { return totalPixels - pixelsReserved(); }

private:
    const juce::int64 totalPixels;
    const PixelReservation::Count reserved = std::make_shared<std::atomic<juce::int64>> (0);

    JUCE_DECLARE_NON_COPYABLE (DecodingBudget)
};
