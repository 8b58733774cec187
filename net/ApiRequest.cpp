#include "net/ApiRequest.h"

const char* const ApiRequest::connectionFailedMessage = "HTTP request failed, check your internet connection";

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

    for (int i = 0; i < headers.size(); ++i)
        text << headers.getAllKeys()[i] << ": " << headers.getAllValues()[i] << "\n";

    return text;
}

juce::String ApiRequest::bodyText() const
{
    constexpr int maximumDecimalPlaces = 20;
    juce::MemoryOutputStream stream;
    const_cast<juce::DynamicObject&> (fields).writeAsJSON (stream, 0, false, maximumDecimalPlaces);
    return stream.toUTF8();
}

ApiResponse ApiRequest::execute()
{
    constexpr int maximumRedirects = 5;

    response = {};
    juce::URL url (address);

    const bool hasBody = ! fields.getProperties().isEmpty();

    if (hasBody)
        url = url.withPOSTData (bodyText());

    const auto parameterHandling = hasBody ? juce::URL::ParameterHandling::inPostData
                                           : juce::URL::ParameterHandling::inAddress;

    auto stream = url.createInputStream (juce::URL::InputStreamOptions (parameterHandling)
                                             .withExtraHeaders (headerText())
                                             .withConnectionTimeoutMs (connectionTimeoutMs)
                                             .withResponseHeaders (&response.headers)
                                             .withStatusCode (&response.status)
                                             .withNumRedirectsToFollow (maximumRedirects)
                                             .withHttpRequestCmd (verb));

    if (stream == nullptr)
    {
        response.result = juce::Result::fail (connectionFailedMessage);
        return response;
    }

    response.bodyAsString = stream->readEntireStreamAsString();
    response.result = juce::JSON::parse (response.bodyAsString, response.body);
    return response;
}
