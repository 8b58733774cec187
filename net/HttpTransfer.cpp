#include "net/HttpTransfer.h"

#include "net/Utf8Text.h"

#include <cstring>
#include <string_view>

namespace
{
    constexpr long stallBytesPerSecond = 100;

    // The header lines of all the answers of one exchange (interim ones, followed redirects,
    // trailers after a chunked body), far beyond what any server sends: curl bounds each line,
    // but not how many arrive (trailers not at all), and each header line is kept.
    constexpr size_t maximumHeaderLines = 1000;
    constexpr size_t maximumHeaderBytes = 256 * 1024;
}

HttpTransfer::HttpTransfer (const HttpExchange& exchange, const Setup& setup) :
    maximumBodyBytes (exchange.maximumBodyBytes),
    wakeEventThread (setup.wakeEventThread)
{
    easy = curl_easy_init();

    if (easy != nullptr)
        configure (exchange, setup);
}

HttpTransfer::~HttpTransfer()
{
    if (easy != nullptr)
        curl_easy_cleanup (easy);

    curl_slist_free_all (headerList);
}

void HttpTransfer::configure (const HttpExchange& exchange, const Setup& setup)
{
    bool ok = true;
    auto set = [&] (CURLoption option, auto value) { ok = ok && curl_easy_setopt (easy, option, value) == CURLE_OK; };

    set (CURLOPT_URL, exchange.address.toRawUTF8());
    set (CURLOPT_PRIVATE, static_cast<void*> (this));
    set (CURLOPT_NOSIGNAL, 1L);
    set (CURLOPT_PROTOCOLS_STR, "http,https");
    set (CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set (CURLOPT_FOLLOWLOCATION, exchange.maximumRedirects > 0 ? 1L : 0L);
    set (CURLOPT_MAXREDIRS, static_cast<long> (exchange.maximumRedirects));

    // The user agent the service has always seen from us.
    set (CURLOPT_USERAGENT, (juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version).toRawUTF8());

    // HTTP/2 where the server offers it over TLS, and a new exchange waits for a connection
    // that can carry it beside others rather than opening one of its own.
    set (CURLOPT_HTTP_VERSION, static_cast<long> (CURL_HTTP_VERSION_2TLS));
    set (CURLOPT_PIPEWAIT, 1L);

    // Taking the handle out of the multi handle must not wait for a name lookup in progress:
    // the lookup's thread is left to end by itself.
    set (CURLOPT_QUICK_EXIT, 1L);

    if (setup.share != nullptr)
        set (CURLOPT_SHARE, setup.share);

    if (! setup.extraAuthorities.empty())
    {
        curl_blob authorities { const_cast<char*> (setup.extraAuthorities.data()), setup.extraAuthorities.size(), CURL_BLOB_COPY };
        set (CURLOPT_CAINFO_BLOB, &authorities);
    }

    // The stall limit alone lets an answer that trickles just above it run for days.
    jassert (exchange.timeLimitMs > 0);
    set (CURLOPT_TIMEOUT_MS, static_cast<long> (exchange.timeLimitMs));

    if (exchange.connectionTimeoutMs > 0)
    {
        const long stallSeconds = (exchange.connectionTimeoutMs + 999) / 1000;
        set (CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (exchange.connectionTimeoutMs));
        set (CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond);
        set (CURLOPT_LOW_SPEED_TIME, stallSeconds);
    }

    set (CURLOPT_WRITEFUNCTION, receiveBody);
    set (CURLOPT_WRITEDATA, static_cast<void*> (this));
    set (CURLOPT_HEADERFUNCTION, receiveHeader);
    set (CURLOPT_HEADERDATA, static_cast<void*> (this));

    const auto& names = exchange.headers.getAllKeys();
    const auto& values = exchange.headers.getAllValues();

    for (int i = 0; i < names.size(); ++i)
    {
        // curl drops a header line whose value is empty; its "Name;" form sends "Name:".
        const auto line = values[i].isEmpty() ? names[i] + ";" : names[i] + ": " + values[i];
        headerList = curl_slist_append (headerList, line.toRawUTF8());
    }

    // curl would otherwise ask for a "100 Continue" before a larger body and wait for it.
    headerList = curl_slist_append (headerList, "Expect:");
    set (CURLOPT_HTTPHEADER, headerList);

    if (exchange.body.has_value())
    {
        requestBody = *exchange.body;
        set (CURLOPT_POST, 1L);
        set (CURLOPT_POSTFIELDS, requestBody.data());
        set (CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (requestBody.size()));
    }

    // curl sends a request again on a new connection when a reused one closes before any
    // answer; only a GET may safely arrive twice (a second POST could create a second track).
    if (exchange.verb != "GET")
        set (CURLOPT_FRESH_CONNECT, 1L);

    const auto standardVerb = exchange.body.has_value() ? "POST" : "GET";

    if (exchange.verb != standardVerb)
        set (CURLOPT_CUSTOMREQUEST, exchange.verb.toRawUTF8());

    ready = ok && headerList != nullptr;
}

size_t HttpTransfer::receiveBody (char* data, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<HttpTransfer*> (userData);
    const auto bytes = size * count;

    // Counted as it arrives, so an answer that is too long is never held whole.
    if (static_cast<juce::int64> (transfer.bodyBytes + bytes) > transfer.maximumBodyBytes)
    {
        transfer.bodyTooLong = true;
        return 0;
    }

    transfer.appendToBody (data, bytes);
    return bytes;
}

void HttpTransfer::appendToBody (const char* data, size_t bytes)
{
    // The block grows by half at least, not by each piece curl hands over: an allocator that
    // cannot extend a block in place copies it whole on every growth, and a body of megabytes
    // arriving in pieces of kilobytes would be copied thousands of times, on the one thread
    // that carries every transfer of the client.
    const auto needed = bodyBytes + bytes;

    if (needed > body.getSize())
    {
        const auto grown = juce::jmax (needed, body.getSize() + body.getSize() / 2);
        body.setSize (static_cast<size_t> (juce::jmin (static_cast<juce::int64> (grown), maximumBodyBytes)), false);
    }

    std::memcpy (static_cast<char*> (body.getData()) + bodyBytes, data, bytes);
    bodyBytes = needed;
}

size_t HttpTransfer::receiveHeader (char* data, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<HttpTransfer*> (userData);
    const auto bytes = size * count;

    transfer.headerLines += 1;
    transfer.headerBytes += bytes;

    if (transfer.headerLines > maximumHeaderLines || transfer.headerBytes > maximumHeaderBytes)
        return 0;

    const std::string_view raw (data, bytes);

    // Each answer (an interim one, or one before a followed redirect) starts with its status
    // line; only the last answer's headers are the answer's.
    if (raw.rfind ("HTTP/", 0) == 0)
    {
        transfer.headers.clear();
        transfer.body.reset();
        transfer.bodyBytes = 0;
        transfer.headerBlockEnded = false;
        return bytes;
    }

    // The empty line ends the answer's header block; what comes after it without a new
    // status line are trailers, sent after the body, which count but are not kept: a
    // Location among them must not pass for the answer's own.
    if (raw.find_first_not_of ("\r\n") == std::string_view::npos)
        transfer.headerBlockEnded = true;

    if (transfer.headerBlockEnded)
        return bytes;

    // A line that is not UTF-8 is not kept: JUCE's strings trust each sequence's first byte
    // for its length, and read and write past the end of a broken one.
    const auto text = Utf8Text::fromBytes (data, bytes);

    if (! text.has_value())
        return bytes;

    const auto line = text->trimEnd();
    const auto colon = line.indexOfChar (':');

    if (colon > 0)
    {
        const auto name = line.substring (0, colon).trim();
        const auto value = line.substring (colon + 1).trim();
        const auto previous = transfer.headers[name];
        transfer.headers.set (name, previous.isNotEmpty() ? previous + "," + value : value);
    }

    return bytes;
}

HttpAnswer HttpTransfer::waitForAnswer()
{
    std::unique_lock<std::mutex> guard (lock);
    ended.wait (guard, [this] { return state != State::running; });

    if (state == State::cancelled)
    {
        HttpAnswer cancelled;
        cancelled.outcome = HttpAnswer::Outcome::cancelled;
        return cancelled;
    }

    return std::move (answer);
}

void HttpTransfer::cancel()
{
    if (end (State::cancelled, {}) && wakeEventThread)
        wakeEventThread();
}

bool HttpTransfer::isCancelled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return state == State::cancelled;
}

void HttpTransfer::finish (CURLcode code)
{
    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);

    HttpAnswer result;
    result.status = static_cast<int> (status);
    result.headers = headers;

    if (code == CURLE_OK)
    {
        result.outcome = HttpAnswer::Outcome::answered;
        body.setSize (bodyBytes);
        result.body = std::move (body);
    }
    else
    {
        result.outcome = bodyTooLong ? HttpAnswer::Outcome::tooLong : HttpAnswer::Outcome::failed;
    }

    end (State::finished, std::move (result));
}

void HttpTransfer::abandon() { end (State::finished, {}); }

bool HttpTransfer::end (State newState, HttpAnswer result)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        // Whichever comes first (the answer, a cancellation, the client going) decides.
        if (state != State::running)
            return false;

        answer = std::move (result);
        state = newState;
    }

    ended.notify_all();
    return true;
}
