#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    How many pixels the decoders may still allocate for one batch of pictures: a rebuild of
    a track's pictures, a restore from the session's archive.

    Each decoder asks before it allocates anything for a picture, with the size the file's
    header claims. A picture is refused when that size is beyond InputLimits, when the file
    is far too short to hold a picture of that size (a few hundred bytes can claim 48
    megapixels), or when the batch's budget is spent; a refused picture is a failed one.

    Thread-safe: a batch's downloads decode on several threads at once.
*/
class DecodingBudget
{
public:
    /** A track's plug-in-size pictures are all held decoded while it is bound, so the batch's
        total is what the host pays in memory: 256 megapixels are 1 GB at four bytes a pixel.
        Pictures sized for the plug-in's window come nowhere near (400 pictures of 1280 × 500
        fit), while a session file or a service that claims more is refused before the host's
        memory runs out. */
    static constexpr juce::int64 pixelsPerBatch = 256 * 1000 * 1000;

    explicit DecodingBudget (juce::int64 pixels = pixelsPerBatch) :
        remaining (pixels) {}

    /** Whether a picture of that size, in a file of fileBytes where a real file of that size
        takes at least leastFileBytes, may be decoded; if so, its pixels are taken from the
        budget (when there is one: none bounds only the picture itself). */
    static bool allows (DecodingBudget* budget, juce::int64 width, juce::int64 height, size_t fileBytes, juce::int64 leastFileBytes);

    /** Takes the pixels if that many are left; false (taking nothing) otherwise. */
    bool take (juce::int64 pixels);

    juce::int64 pixelsLeft() const { return remaining.load(); }

    /** How many pictures the budget itself has refused so far: a refusal of the asker's own,
        which says nothing about the file. */
    int refusals() const { return numRefusals.load(); }

private:
    std::atomic<juce::int64> remaining;
    std::atomic<int> numRefusals { 0 };

    JUCE_DECLARE_NON_COPYABLE (DecodingBudget)
};
