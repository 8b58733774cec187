#include "net/InputLimits.h"

std::optional<juce::MemoryBlock> InputLimits::readAtMost (juce::InputStream& stream, juce::int64 maximumBytes)
{
    // A length the peer announces is only a hint, but one beyond the bound ends things early.
    if (stream.getTotalLength() > maximumBytes)
        return std::nullopt;

    // One byte more than allowed tells a body that is too long from one that just fits.
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maximumBytes + 1));

    if (static_cast<juce::int64> (bytes.getSize()) > maximumBytes)
        return std::nullopt;

    return bytes;
}
