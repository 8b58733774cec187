#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/**
    Whether the host's transport plays or records, as the audio thread last saw it.

    The host's play head may only be asked on the audio thread, inside a block; other
    threads read this record instead. A host that stops processing (track disabled,
    plug-in suspended) leaves the last record behind, so a record older than a few blocks
    of any size counts as not playing.
*/
class TransportRecord
{
public:
    /** After this long without a block the transport counts as stopped. */
    static constexpr juce::int64 staleAfterMs = 2000;

    /** Audio thread, once per block: asks the play head (if any). Takes no lock and allocates nothing. */
    void recordBlock (juce::AudioPlayHead* playHead) noexcept;

    /** True when the last block reported playing or recording and came recently. Any thread. */
    bool isPlaying() const noexcept;

private:
    static juce::int64 nowMs() noexcept;

    // 0 after a stopped block; after a playing one, its time shifted left with the lowest bit
    // set: one word, so that a reader never pairs the time of one block with the state of another.
    std::atomic<juce::int64> lastBlock { 0 };
};
