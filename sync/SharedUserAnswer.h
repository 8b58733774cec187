#pragma once

#include <juce_core/juce_core.h>

#include "net/ApiResponse.h"

/**
    What the instances share of a "/me" answer: its status and body, all a user sync derives
    the login from.

    Kept apart from ApiResponse because shared answers outlive every instance for a while
    (ProcessAnswers), possibly until the library is unloaded, after the leak detectors of
    JUCE's containers in a response (its headers and parsed body) may have ended and would
    report them as leaked.
*/
struct SharedUserAnswer
{
    int status = 0;
    juce::String body;

    static SharedUserAnswer of (const ApiResponse& response) { return { response.status, response.bodyAsString }; }

    /** The answer as a response for a user sync's target. */
    ApiResponse response() const
    {
        ApiResponse response;
        response.status = status;
        response.bodyAsString = body;
        return response;
    }
};
