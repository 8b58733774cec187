#include "sync/PictureFileDownload.h"

#include "net/InputLimits.h"
#include "net/ServiceUrls.h"

namespace
{
    constexpr int maximumRedirects = 5;
}

PictureFileDownload::PictureFileDownload (int timeoutMs, juce::int64 maximumBodyBytes) :
    connectionTimeoutMs (timeoutMs), maximumBytes (maximumBodyBytes)
{
}

std::optional<juce::MemoryBlock> PictureFileDownload::fetch (const juce::String& address)
{
    if (! isWebAddress (address))
        return std::nullopt;

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (maximumRedirects);

    {
        const juce::ScopedLock scopedLock (lock);

        if (cancelled)
            return std::nullopt;

        running = &stream;
    }

    std::optional<juce::MemoryBlock> body;

    if (stream.connect (nullptr))
        body = InputLimits::readAtMost (stream, maximumBytes);

    const juce::ScopedLock scopedLock (lock);
    running = nullptr;

    if (cancelled)
        return std::nullopt;

    return body;
}

void PictureFileDownload::cancel()
{
    const juce::ScopedLock scopedLock (lock);
    cancelled = true;

    if (running != nullptr)
        running->cancel();
}
