#pragma once

#include <juce_core/juce_core.h>

#include "net/RequestCancellation.h"

#include <optional>

/**
    A plain GET of a picture file: no headers, redirects followed, any status accepted
    (the caller decides by whether the body is an image). Only "http" and "https" addresses
    are fetched, and a body longer than the bound is dropped as it arrives.

    The connection time-out is always bounded: curl's own default would wait for the
    kernel's connection retries, over two minutes on a peer that never answers. With the
    bound, curl also gives up on a transfer that stalls below 100 bytes a second for as long,
    and on any that takes longer than a picture file may (InputLimits::maximumPictureFileMs).

    cancel() may be called from any thread; it ends a fetch in progress at once and makes
    every later fetch fail at once.
*/
class PictureFileDownload
{
public:
    PictureFileDownload (int connectionTimeoutMs, juce::int64 maximumBytes);

    /** The body of the answer, or nothing when no answer arrived, the address is no web
        address, the body is longer than the bound, or the fetch was cancelled. */
    std::optional<juce::MemoryBlock> fetch (const juce::String& address);

    void cancel();

private:
    const int connectionTimeoutMs;
    const juce::int64 maximumBytes;
    RequestCancellation cancellation;

    JUCE_DECLARE_NON_COPYABLE (PictureFileDownload)
};
