#include "model/SessionProperties.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();

    int clampedToInt (juce::int64 value)
    {
        return static_cast<int> (juce::jlimit<juce::int64> (lowest, highest, value));
    }

    /** The leading decimal number of a text, as JUCE reads one, but held within the int range
        instead of wrapping around (JUCE's own reading overflows on long digit runs). */
    int leadingInt (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const auto negative = *p == '-';

        if (negative)
            ++p;

        // One past the int range is enough to know where the value is held.
        constexpr juce::int64 beyondRange = static_cast<juce::int64> (highest) + 2;
        juce::int64 magnitude = 0;

        for (; juce::CharacterFunctions::isDigit (*p); ++p)
            magnitude = juce::jmin (beyondRange, magnitude * 10 + (*p - '0'));

        return clampedToInt (negative ? -magnitude : magnitude);
    }
}

int SessionProperties::readInt (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue)
{
    const auto value = tree.getProperty (name);

    if (value.isVoid())
        return defaultValue;

    if (value.isString())
        return leadingInt (value.toString());

    if (value.isInt64())
        return clampedToInt (static_cast<juce::int64> (value));

    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);

        if (std::isnan (number))
            return 0;

        return static_cast<int> (juce::jlimit (static_cast<double> (lowest), static_cast<double> (highest), number));
    }

    // int and bool convert as they are; objects, arrays and binary data read as 0.
    return static_cast<int> (value);
}
