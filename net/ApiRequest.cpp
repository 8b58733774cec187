#include "net/ApiRequest.h"

#include "net/HttpClient.h"
#include "net/InputLimits.h"
#include "net/JsonText.h"
#include "net/NestingCheck.h"
#include "net/RequestCancellation.h"
#include "net/Utf8Text.h"

const char* const ApiRequest::connectionFailedMessage = "HTTP request failed, check your internet connection";
const char* const ApiRequest::unsafeHeaderMessage = "A header value holds a line break; the request was not sent";
const char* const ApiRequest::notJsonMessage = "The answer's body is not JSON";
const char* const ApiRequest::bodyOutOfBoundsMessage = "The answer is longer or nested deeper than any real answer";
const char* const ApiRequest::redirectRefusedMessage = "The service redirected the request to another site; it was not followed";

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
    const auto document = JsonText::parse (answer.bodyAsString);

    if (! document.is_object() && ! document.is_array())
    {
        answer.result = juce::Result::fail (notJsonMessage);
        return;
    }

    answer.body = JsonText::toVar (document);
    answer.result = juce::Result::ok();
}

namespace
{
    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    /** Scheme, host and port, as browsers compare them; the default port made explicit. */
    juce::String originOf (const juce::URL& url)
    {
        const auto scheme = url.getScheme().toLowerCase();
        const auto port = url.getPort() != 0 ? url.getPort() : (scheme == "https" ? 443 : 80);
        return scheme + "://" + url.getDomain().toLowerCase() + ":" + juce::String (port);
    }

    /** Where a Location header points, taken relative to the address that gave it. */
    juce::String resolveLocation (const juce::String& from, const juce::String& location)
    {
        // An address with a scheme of its own (RFC 3986: a letter, then letters, digits,
        // "+", "-" or ".", then ":") stands for itself, whatever the scheme.
        const auto scheme = location.upToFirstOccurrenceOf (":", false, false);

        if (location.containsChar (':') && scheme.isNotEmpty() && juce::CharacterFunctions::isLetter (scheme[0])
            && scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
            return location;

        if (location.startsWith ("//"))
            return juce::URL (from).getScheme() + ":" + location;

        if (location.startsWithChar ('/'))
            return juce::URL (from).withNewSubPath (location.substring (1)).toString (false);

        // Relative to the address's folder.
        const auto withoutQuery = from.upToFirstOccurrenceOf ("?", false, false);
        return withoutQuery.upToLastOccurrenceOf ("/", true, false) + location;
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

    // Redirects are followed here, not by the platform's HTTP layer: WinINet would send the
    // same headers, the token among them, to wherever a Location header points. A request
    // that carries the token follows a redirect only within its own origin.
    const bool carriesToken = headers["Authorization"].isNotEmpty();
    auto hopAddress = address;
    auto hopVerb = verb;
    bool hopHasBody = ! fields.isEmpty();

    const auto client = HttpClient::shared();

    for (int redirects = 0;; ++redirects)
    {
        if (! exchange (*client, hopAddress, hopVerb, hopHasBody, cancellation))
            return response;

        const auto location = response.headers.getValue ("Location", {}).trim();

        if (! isRedirect (response.status) || location.isEmpty() || redirects == maximumRedirects)
            return response;

        const auto target = resolveLocation (hopAddress, location);
        const auto targetUrl = juce::URL (target);
        const auto scheme = targetUrl.getScheme().toLowerCase();

        if ((scheme != "http" && scheme != "https") || targetUrl.getDomain().isEmpty()
            || (carriesToken && originOf (targetUrl) != originOf (juce::URL (hopAddress))))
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

        hopAddress = target;
    }
}

bool ApiRequest::exchange (HttpClient& client, const juce::String& hopAddress, const juce::String& hopVerb, bool hasBody, RequestCancellation* cancellation)
{
    HttpExchange hop;
    hop.verb = hopVerb;
    hop.address = hopAddress;
    hop.headers = headers;
    hop.connectionTimeoutMs = connectionTimeoutMs;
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
