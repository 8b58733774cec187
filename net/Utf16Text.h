#pragma once

#include <juce_core/juce_core.h>

/**
    Turns UTF-16 from outside (file names Windows reports) into text.

    JUCE's UTF-16 reader takes a high surrogate and the unit after it as one character
    without looking where the text ends: a name that ends in an unpaired surrogate makes it
    read one unit past the name.
*/
struct Utf16Text
{
    /** The text of exactly numUnits units; a surrogate without its partner becomes U+FFFD. */
    static juce::String fromUnits (const juce::uint16* units, size_t numUnits);
};
