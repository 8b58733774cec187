/*
 * Packs the time of the last block and its playing flag into one atomic integer, so that
 * recordBlock() and isPlaying() share a matching pair without a lock.
 */
#include "model/TransportRecord.h"

#include <chrono>

namespace
{
    constexpr juce::int64 playingBit = 1;
}

juce::int64 TransportRecord::nowMs() noexcept
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds> (sinceStart).count();
}

void TransportRecord::recordBlock (juce::AudioPlayHead* playHead) noexcept
{
    bool playing = false;

    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
            playing = position->getIsPlaying() || position->getIsRecording();

    // Only a playing block needs its time: a stopped one stays stopped however old it gets.
    lastBlock.store (playing ? (nowMs() << 1) | playingBit : 0, std::memory_order_relaxed);
}

bool TransportRecord::isPlaying() const noexcept
{
    const auto record = lastBlock.load (std::memory_order_relaxed);

    if ((record & playingBit) == 0)
        return false;

    // A block playing at 5000 ms is stored as 10001, and the shift gives 5000 back; once
    // staleAfterMs have passed without a newer block, it no longer counts.
    return nowMs() - (record >> 1) < staleAfterMs;
}
