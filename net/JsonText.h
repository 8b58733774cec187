#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

/** The one way text from outside becomes a JSON value. */
struct JsonText
{
    /** The value in the text; a discarded value (is_discarded()) when the text is not JSON,
        is longer than an answer may be, or nests deeper than InputLimits allow. Everything
        done with a value later (copies, comparisons, dumps) recurses once per level, so the
        depth is checked before the value exists. */
    static nlohmann::json parse (const juce::String& text);
};
