#pragma once

#include "net/ApiRequest.h"

/**
    The request that adds a track to a version on the service.

    The body names the version (always as text) and the track's title; the project is
    found by the service through the version. Only the answer 201 means the track exists.
*/
class TrackCreationRequest
{
public:
    /** The exchange, made from a copy of the template (its headers and time-outs). */
    static ApiRequest make (const ApiRequest& requestTemplate, const juce::String& versionId, const juce::String& title);

    /** Whether the answer says the track now exists. */
    static bool succeeded (const ApiResponse& answer) { return answer.status == createdStatus; }

    static constexpr int createdStatus = 201;
};
