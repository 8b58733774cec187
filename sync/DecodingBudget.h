#pragma once

#include "sync/PixelReservation.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/**
    How many pixels the decoded plug-in-size pictures of the whole process may hold at once:
    those of the process's decoded-picture and picture caches and those being decoded,
    whether they came from the service or from a session's archive.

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
    /** What the process's plug-in-size pictures may hold decoded at once: those of the
        decoded-picture cache (DecodedPictureCache, 64 MB, 16 megapixels: the galleries'
        shown pictures and their neighbours) and those a rebuild decodes on their way to it.
        256 megapixels are 1 GB at four bytes a pixel: far above what the cache keeps, so a
        rebuild's pictures are never refused for pictures merely kept, while sessions that
        claim more (a chunk of a few kilobytes a picture can claim 16 megapixels each, in
        every instance that restores it) are refused before the host's memory runs out. */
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
