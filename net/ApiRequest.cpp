#include "net/ApiRequest.h"

#include "net/InputLimits.h"
#include "net/JsonText.h"
#include "net/NestingCheck.h"
#include "net/RequestCancellation.h"
#include "net/Utf8Text.h"

const char* const ApiRequest::connectionFailedMessage = "HTTP request failed, check your internet connection";
const char* const ApiRequest::unsafeHeaderMessage = "A header value holds a line break; the request was not sent";
const char* const ApiRequest::notJsonMessage = "The answer's body is not JSON";
const char* const ApiRequest::bodyOutOfBoundsMessage = "The answer is longer or nested deeper than any real answer";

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
    fields.setProperty (name, value);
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

juce::String ApiRequest::headerText() const
{
    juce::String text;

    const auto& names = headers.getAllKeys();
    const auto& values = headers.getAllValues();

    for (int i = 0; i < headers.size(); ++i)
    {
       #if JUCE_LINUX || JUCE_BSD
        // curl drops a header line whose value is empty; its "Name;" form sends "Name:".
        if (values[i].isEmpty())
        {
            text << names[i] << ";\n";
            continue;
        }
       #endif

        text << names[i] << ": " << values[i] << "\n";
    }

    return text;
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
    fields.writeAsJSON (stream, indentLevel, allOnOneLine, maximumDecimalPlaces);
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

ApiResponse ApiRequest::execute (RequestCancellation* cancellation)
{
    constexpr int maximumRedirects = 5;

    response = {};

    if (! headersAreSafe())
    {
        response.result = juce::Result::fail (unsafeHeaderMessage);
        return response;
    }

    juce::URL url (address);

    const bool hasBody = ! fields.getProperties().isEmpty();

    if (hasBody)
        url = url.withPOSTData (bodyText());

    // Built by hand rather than through URL::createInputStream, which hides the stream
    // until it has connected: a cancellation must be able to reach it while it waits.
    juce::WebInputStream stream (url, hasBody);
    stream.withExtraHeaders (headerText())
        .withConnectionTimeout (connectionTimeoutMs)
        .withCustomRequestCommand (verb)
        .withNumRedirectsToFollow (maximumRedirects);

    if (cancellation != nullptr && ! cancellation->attach (stream))
    {
        response.result = juce::Result::fail (connectionFailedMessage);
        return response;
    }

    const bool connected = stream.connect (nullptr);
    response.status = stream.getStatusCode();
    response.headers = stream.getResponseHeaders();

    if (connected && ! stream.isError())
        takeBody (response, InputLimits::readAtMost (stream, InputLimits::maximumAnswerBytes));
    else
    {
        response.result = juce::Result::fail (connectionFailedMessage);
    }

    if (cancellation != nullptr)
    {
        cancellation->detach();

        // An exchange cut short carries no answer, whatever had arrived before.
        if (cancellation->isCancelled())
        {
            response = {};
            response.result = juce::Result::fail (connectionFailedMessage);
        }
    }

    return response;
}
