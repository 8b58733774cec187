#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>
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

    /** The text of a JSON string value; nothing for a value of any other type (null included). */
    inline std::optional<juce::String> text (const nlohmann::json& value)
    {
        if (! value.is_string())
            return std::nullopt;

        const auto& utf8 = value.get_ref<const std::string&>();
        return juce::String::fromUTF8 (utf8.c_str(), static_cast<int> (utf8.size()));
    }
}
