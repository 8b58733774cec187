#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#include "net/ApiResponse.h"
#include "net/InputLimits.h"

class HttpClient;
class RequestCancellation;

/**
    One REST exchange with the service, as a value.

    Owners keep a prepared request as a template (its headers are shared by every
    exchange) and run each exchange on a copy:

        auto answer = requestTemplate.post (apiUrl ("/tracks"))
                                     .field ("version_id", versionId)
                                     .execute();

    execute() is synchronous and blocks the calling thread; it runs on the process's
    HttpClient, so its connection is reused by the next exchange with the same server.
*/
class ApiRequest
{
public:
    ApiRequest() = default;

    /** A copy of this request with verb "GET" and the given address. */
    ApiRequest get (const juce::String& address) const;

    /** A copy of this request with verb "POST" and the given address. */
    ApiRequest post (const juce::String& address) const;

    /** Sets a body field (an existing one keeps its place) and returns a copy of the changed request. */
    ApiRequest field (const juce::String& name, const juce::var& value);

    /** Sets a header (an existing name, compared ignoring case, keeps its place). */
    ApiRequest header (const juce::String& name, const juce::String& value);

    /** How long to wait for a connection before giving up. */
    ApiRequest withConnectionTimeout (int milliseconds) const;

    /** How long the whole of execute() may take, redirects included, however steadily the
        answer arrives (InputLimits::maximumAnswerMs unless a request asks for less). */
    ApiRequest withTimeLimit (int milliseconds) const;

    /** Performs the exchange, stores the outcome in response and returns a copy of it.
        Up to 5 redirects are followed; one to an address with a user name, or one that would
        take the token to another origin, fails the request (redirectRefusedMessage). A request
        with the token to an address with a user name is not sent (userInfoRefusedMessage).
        An exchange beyond its time limit fails as a broken one does (connectionFailedMessage).
        A cancellation, when given, lets another thread abort the exchange (status 0). */
    ApiResponse execute (RequestCancellation* cancellation = nullptr);

    /** Puts an answer's body into the response as execute() does: bodyAsString and body, or
        a failed result and no body when the bytes are missing (longer than an answer may be),
        are no valid UTF-8, or nest deeper than InputLimits allow. */
    static void takeBody (ApiResponse& answer, const std::optional<juce::MemoryBlock>& bytes);

    /** The text of a failed exchange that reached no server. */
    static const char* const connectionFailedMessage;

    /** The result of a request that was not sent because a header held CR or LF (status 0). */
    static const char* const unsafeHeaderMessage;

    /** The result of an answer whose body is not JSON (status and bodyAsString still filled). */
    static const char* const notJsonMessage;

    /** The result of an answer longer or nested deeper than InputLimits allow, or not UTF-8; its body is empty. */
    static const char* const bodyOutOfBoundsMessage;

    /** The result of a request the service redirected to another origin (scheme, host, port)
        while it carried the token, or to an address that is not on the web or names a user
        before its host (status 0). */
    static const char* const redirectRefusedMessage;

    /** The result of a request with the token that was not sent because its address names a
        user before its host (status 0). */
    static const char* const userInfoRefusedMessage;

    /** Without a bound, curl would wait for the kernel's SYN retries (over two minutes);
        30 s is what Windows' own HTTP layer waits by default. */
    static constexpr int defaultConnectionTimeoutMs = 30000;

    ApiResponse response;
    juce::String address;
    juce::StringPairArray headers { true };
    juce::String verb;
    juce::NamedValueSet fields;
    int connectionTimeoutMs = defaultConnectionTimeoutMs;
    int timeLimitMs = InputLimits::maximumAnswerMs;

private:
    /** One exchange with one address, no redirect followed; fills response. False when the
        exchange was cancelled or could not start. */
    bool exchange (HttpClient& client, const juce::String& hopAddress, const juce::String& hopVerb, bool hasBody, int hopTimeLimitMs,
                   RequestCancellation* cancellation);

    bool headersAreSafe() const;
    juce::String bodyText();
};
