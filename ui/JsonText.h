#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>

/** The text of a JSON string value; nothing for a value of any other type (null included). */
inline std::optional<juce::String> jsonText (const nlohmann::json& value)
{
    if (! value.is_string())
        return std::nullopt;

    const auto& text = value.get_ref<const std::string&>();
    return juce::String::fromUTF8 (text.c_str(), static_cast<int> (text.size()));
}
