#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    Turns bytes from outside into text, refusing what is not UTF-8.

    JUCE decodes UTF-8 one sequence at a time and trusts a sequence's first byte for its
    length: a sequence cut off at the end of the bytes makes it read past them, both when
    the text is made (String::createStringFromData) and when a reader steps through it.
*/
struct Utf8Text
{
    /** The text the bytes hold (a leading byte-order mark skipped, a zero byte ending it), or
        nothing when they are no valid UTF-8 up to that point. */
    static std::optional<juce::String> fromBytes (const void* data, size_t numBytes);
};
