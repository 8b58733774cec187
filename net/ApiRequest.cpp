#include "net/ApiRequest.h"

#include "net/CurlAddress.h"
#include "net/HttpClient.h"
#include "net/InputLimits.h"
#include "net/JsonText.h"
#include "net/NestingCheck.h"
#include "net/RequestCancellation.h"
#include "net/Utf8Text.h"

#include <cmath>

const char* const ApiRequest::connectionFailedMessage = "HTTP request failed, check your internet connection";
const char* const ApiRequest::unsafeHeaderMessage = "A header value holds a line break; the request was not sent";
const char* const ApiRequest::notJsonMessage = "The answer's body is not JSON";
const char* const ApiRequest::bodyOutOfBoundsMessage = "The answer is longer or nested deeper than any real answer";
const char* const ApiRequest::redirectRefusedMessage = "The service redirected the request to another site; it was not followed";
const char* const ApiRequest::userInfoRefusedMessage = "The address names a user before its host; the request was not sent";

ApiRequest ApiRequest::get (const juce::String& newAddress) const
{
    auto copy = *this;
    copy.verb = "GET";
    copy.address = newAddress;
    return copy;
}

ApiRequest ApiRequest::post (const juce::String& newAddress) const
{
    auto copy = *this;
    copy.verb = "POST";
    copy.address = newAddress;
    return copy;
}

ApiRequest ApiRequest::field (const juce::String& name, const juce::var& value)
{
    fields.set (name, value);
    return *this;
}

ApiRequest ApiRequest::header (const juce::String& name, const juce::String& value)
{
    headers.set (name, value);
    return *this;
}

ApiRequest ApiRequest::withConnectionTimeout (int milliseconds) const
{
    auto copy = *this;
    copy.connectionTimeoutMs = milliseconds;
    return copy;
}

ApiRequest ApiRequest::withTimeLimit (int milliseconds) const
{
    auto copy = *this;
    copy.timeLimitMs = milliseconds;
    return copy;
}

bool ApiRequest::headersAreSafe() const
{
    // A line break would end the header line and let the value write headers of its own.
    auto isSafe = [] (const juce::String& text) { return ! text.containsAnyOf ("\r\n"); };

    for (int i = 0; i < headers.size(); ++i)
        if (! isSafe (headers.getAllKeys()[i]) || ! isSafe (headers.getAllValues()[i]))
            return false;

    return true;
}

juce::String ApiRequest::bodyText()
{
    constexpr int indentLevel = 0;
    constexpr bool allOnOneLine = false;
    constexpr int maximumDecimalPlaces = 20;

    // The stream's new-line is CR LF, which the writer puts after every line.
    juce::MemoryOutputStream stream;
    juce::DynamicObject body;
    body.getProperties() = fields;
    body.writeAsJSON (stream, indentLevel, allOnOneLine, maximumDecimalPlaces);
    return stream.toUTF8();
}

void ApiRequest::takeBody (ApiResponse& answer, const std::optional<juce::MemoryBlock>& bytes)
{
    // Beyond a bound the body reaches nobody: every reader takes it for a body that is not
    // JSON (which is UTF-8 in any case).
    const auto text = bytes.has_value() ? Utf8Text::fromBytes (bytes->getData(), bytes->getSize()) : std::nullopt;

    if (! text.has_value() || ! NestingCheck::jsonWithin (*text, InputLimits::maximumNesting))
    {
        answer.result = juce::Result::fail (bodyOutOfBoundsMessage);
        return;
    }

    answer.bodyAsString = *text;

    // As JUCE's reader: an empty body is no error, and only an object or an array is a document.
    if (text->trim().isEmpty())
    {
        answer.result = juce::Result::ok();
        return;
    }

    // nlohmann's reader rather than JUCE's, whose number reading overflows on long numbers.
    auto document = JsonText::parse (answer.bodyAsString);

    if (! document.is_object() && ! document.is_array())
    {
        answer.result = juce::Result::fail (notJsonMessage);
        return;
    }

    answer.body = std::move (document);
    answer.result = juce::Result::ok();
}

namespace
{
    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }
}

ApiResponse ApiRequest::execute (RequestCancellation* cancellation)
{
    constexpr int maximumRedirects = 5;

    response = {};

    if (! headersAreSafe())
    {
        response.result = juce::Result::fail (unsafeHeaderMessage);
        return response;
    }

    // Addresses are read by curl's own parser, the one that decides where curl connects:
    // another parser may see another host or port in the same text.
    const bool carriesToken = headers["Authorization"].isNotEmpty();
    auto hop = CurlAddress::read (address);

    // curl sends a user name as a login of its own, and parsers disagree on where the host
    // starts behind one: the token goes to no address that holds any.
    if (carriesToken && hop.has_value() && hop->hasUserInfo())
    {
        response.result = juce::Result::fail (userInfoRefusedMessage);
        return response;
    }

    // Redirects are followed here, not by the platform's HTTP layer: WinINet would send the
    // same headers, the token among them, to wherever a Location header points. A request
    // that carries the token follows a redirect only within its own origin.
    auto hopAddress = address;
    auto hopVerb = verb;
    bool hopHasBody = ! fields.isEmpty();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeLimitMs;

    const auto client = HttpClient::shared();

    for (int redirects = 0;; ++redirects)
    {
        const auto remainingMs = static_cast<int> (std::ceil (deadline - juce::Time::getMillisecondCounterHiRes()));

        if (remainingMs <= 0)
        {
            response = {};
            response.result = juce::Result::fail (connectionFailedMessage);
            return response;
        }

        if (! exchange (*client, hopAddress, hopVerb, hopHasBody, remainingMs, cancellation))
            return response;

        const auto location = response.headers.getValue ("Location", {}).trim();

        if (! isRedirect (response.status) || location.isEmpty() || redirects == maximumRedirects)
            return response;

        const auto target = hop.has_value() ? hop->resolve (location) : std::nullopt;

        if (! target.has_value() || ! target->isWebAddress() || target->hasUserInfo()
            || (carriesToken && target->origin() != hop->origin()))
        {
            response = {};
            response.result = juce::Result::fail (redirectRefusedMessage);
            return response;
        }

        // As browsers and curl: a 303 asks for the new address with a GET and no body.
        if (response.status == 303)
        {
            hopVerb = "GET";
            hopHasBody = false;
        }

        hopAddress = target->text();
        hop = target;
    }
}

bool ApiRequest::exchange (HttpClient& client, const juce::String& hopAddress, const juce::String& hopVerb, bool hasBody, int hopTimeLimitMs,
                           RequestCancellation* cancellation)
{
    HttpExchange hop;
    hop.verb = hopVerb;
    hop.address = hopAddress;
    hop.headers = headers;
    hop.connectionTimeoutMs = connectionTimeoutMs;
    hop.timeLimitMs = hopTimeLimitMs;
    hop.maximumBodyBytes = InputLimits::maximumAnswerBytes;

    if (hasBody)
        hop.body = bodyText().toStdString();

    const auto answer = client.perform (hop, cancellation);
    response = {};

    // An exchange cut short carries no answer, whatever had arrived before.
    if (answer.outcome == HttpAnswer::Outcome::cancelled)
    {
        response.result = juce::Result::fail (connectionFailedMessage);
        return false;
    }

    response.status = answer.status;
    response.headers = answer.headers;

    if (answer.outcome == HttpAnswer::Outcome::answered)
        takeBody (response, answer.body);
    else if (answer.outcome == HttpAnswer::Outcome::tooLong)
        takeBody (response, std::nullopt);
    else
        response.result = juce::Result::fail (connectionFailedMessage);

    return true;
}
