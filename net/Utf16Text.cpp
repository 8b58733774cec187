/*
 * Decodes UTF-16 unit by unit, joining each surrogate pair into one character.
 */
#include "net/Utf16Text.h"

juce::String Utf16Text::fromUnits (const juce::uint16* units, size_t numUnits)
{
    constexpr juce::juce_wchar replacement = 0xfffd;
    auto isHigh = [] (juce::uint32 unit) { return unit >= 0xd800 && unit <= 0xdbff; };
    auto isLow = [] (juce::uint32 unit) { return unit >= 0xdc00 && unit <= 0xdfff; };

    juce::String text;
    // Enough for the worst case in UTF-8: three bytes for a single unit, four for a pair.
    text.preallocateBytes (numUnits * 3);

    for (size_t i = 0; i < numUnits; ++i)
    {
        const juce::uint32 unit = units[i];

        // The index test must precede the read of the next unit.
        if (isHigh (unit) && i + 1 < numUnits && isLow (units[i + 1]))
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            text += juce::String::charToString (static_cast<juce::juce_wchar> (0x10000 + ((unit - 0xd800) << 10) + (units[i + 1] - 0xdc00u)));
            ++i;
        }
        else if (isHigh (unit) || isLow (unit))
        {
            text += juce::String::charToString (replacement);
        }
        else
        {
            text += juce::String::charToString (static_cast<juce::juce_wchar> (unit));
        }
    }

    return text;
}
