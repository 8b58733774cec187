#pragma once

#include "net/ApiRequest.h"
#include "net/ApiResponse.h"

#include <optional>

/**
    What a user sync may do to its instance. Called only inside the job's gate, from the
    sync thread.
*/
class UserSyncTarget
{
public:
    virtual ~UserSyncTarget() = default;

    /** The request that checks the token, with its bearer header set; none when that login
        is no longer the current one (a job that waited across a logout or another login
        must not put the old token back into the header). */
    virtual std::optional<ApiRequest> userRequestFor (const juce::String& token, juce::uint64 login) = 0;

    /** Derives the login state from the answer, unless another login is current by now. */
    virtual void publishUserAnswer (const ApiResponse& answer, juce::uint64 login) = 0;
};
