/*
 * Describes each fetch as one bounded HTTP exchange and runs it through the shared client, on the
 * caller's thread. The cancellation belongs to the object rather than to a single exchange, which
 * is how cancel() reaches a fetch that is running on another thread.
 */
#include "sync/PictureFileDownload.h"

#include "net/HttpClient.h"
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

    HttpExchange exchange;
    exchange.address = address;
    exchange.connectionTimeoutMs = connectionTimeoutMs;
    exchange.maximumBodyBytes = maximumBytes;
    exchange.timeLimitMs = InputLimits::maximumPictureFileMs;
    exchange.maximumRedirects = maximumRedirects;

    auto answer = HttpClient::shared()->perform (exchange, &cancellation);

    if (! answer.isAnswered())
        return std::nullopt;

    // Moved out, so a large body is not copied.
    return std::move (answer.body);
}

void PictureFileDownload::cancel() { cancellation.cancel(); }
