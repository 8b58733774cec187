#pragma once

#include <juce_core/juce_core.h>

/** The outcome of one exchange with the service. */
struct ApiResponse
{
    /** Failure of the exchange itself, or of the JSON parse of the body. */
    juce::Result result = juce::Result::ok();

    /** Response headers as the HTTP layer reports them; keys compared ignoring case. */
    juce::StringPairArray headers { true };

    /** The body as parsed by JUCE's JSON parser. */
    juce::var body;

    juce::String bodyAsString;

    /** HTTP status code; 0 when no answer was received. */
    int status = 0;

    /** For the endpoints that answer 200 or 201 alike. */
    bool isOkOrCreated() const
    {
        constexpr int ok = 200;
        constexpr int created = 201;
        return status == ok || status == created;
    }
};
