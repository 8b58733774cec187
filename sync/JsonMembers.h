#pragma once

#include <nlohmann/json.hpp>

#include <string>

/** Reading the service's documents without ever adding to them: an absent member, or any
    member below something that is not an object, reads as null. */
namespace JsonMembers
{
    inline const nlohmann::json& nullValue()
    {
        static const nlohmann::json null;
        return null;
    }

    inline const nlohmann::json& read (const nlohmann::json& value, const std::string& name)
    {
        if (! value.is_object())
            return nullValue();

        const auto found = value.find (name);
        return found != value.end() ? *found : nullValue();
    }

    /** True only for the JSON value true. */
    inline bool isTrue (const nlohmann::json& value, const std::string& name)
    {
        const auto& member = read (value, name);
        return member.is_boolean() && member.get<bool>();
    }
}
