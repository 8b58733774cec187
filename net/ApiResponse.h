#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

/** The outcome of one exchange with the service. */
struct ApiResponse
{
    /** Failure of the exchange itself, or of the JSON parse of the body. */
    juce::Result result = juce::Result::ok();

    /** Response headers as the HTTP layer reports them; keys compared ignoring case. */
    juce::StringPairArray headers { true };

    /** The body as JsonText::parse reads it when it is an object or an array; null for an
        empty body and for one that is not JSON. Kept as parsed: JUCE's DynamicObject looks
        for each member among those set before it, so turning an object of many members into
        one costs the square of their number. */
    nlohmann::json body;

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
