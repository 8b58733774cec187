/*
 * Both readers parse the body afresh and rely on JsonMembers to read null from anything that is
 * not an object. Only codeIsDead looks at the status; token judges by the body alone.
 */
#include "sync/LoginPollAnswer.h"

#include "sync/JsonMembers.h"
#include "net/JsonText.h"

bool LoginPollAnswer::codeIsDead (const ApiResponse& answer)
{
    constexpr int badRequestStatus = 400;

    if (answer.status != badRequestStatus)
        return false;

    const auto body = JsonText::parse (answer.bodyAsString);
    const auto error = JsonMembers::text (JsonMembers::read (body, "error"));
    return error.has_value() && (*error == "expired_token" || *error == "invalid_grant");
}

std::optional<juce::String> LoginPollAnswer::token (const ApiResponse& answer)
{
    const auto body = JsonText::parse (answer.bodyAsString);
    const auto& user = JsonMembers::read (body, "user");
    const auto jwt = JsonMembers::text (JsonMembers::read (body, "jwt"));

    // An empty "jwt" string still counts as text and is returned as it is.
    if (user.is_null() || ! jwt.has_value())
        return std::nullopt;

    return jwt;
}
