#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#include "net/ApiResponse.h"

/** Reads the service's answer to a poll for the confirmation of a login code. */
struct LoginPollAnswer
{
    /** Whether the answer says the code can never be confirmed any more: status 400 with the
        device-flow error "expired_token" or "invalid_grant". */
    static bool codeIsDead (const ApiResponse& answer);

    /** The login token of a confirmed code: a body with a "user" that is not null and a
        "jwt" that is text. A body that is not JSON counts as an answer without a login. */
    static std::optional<juce::String> token (const ApiResponse& answer);
};
