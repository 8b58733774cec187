#pragma once

#include "net/ApiResponse.h"
#include "sync/JsonMembers.h"

/** The member of an answer's body at the path of names: null where any of them is missing. */
template <typename... Names>
const nlohmann::json& memberOf (const ApiResponse& answer, const Names&... names)
{
    const nlohmann::json* value = &answer.body;
    ((value = &JsonMembers::read (*value, names)), ...);
    return *value;
}

/** The text of that member; empty where it is missing or no text. */
template <typename... Names>
juce::String textOf (const ApiResponse& answer, const Names&... names)
{
    return JsonMembers::text (memberOf (answer, names...)).value_or (juce::String());
}
