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
    /** Sends the request through a copy of the template; true when the service answered 201. */
    static bool send (const ApiRequest& requestTemplate, const juce::String& versionId, const juce::String& title);

    static constexpr int createdStatus = 201;
};
