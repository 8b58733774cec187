#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    Turns bytes from outside into text, refusing what is not UTF-8.

    JUCE decodes UTF-8 one sequence at a time and trusts a sequence's first byte for its
    length: a sequence cut off at the end of the bytes makes it read past them, both when
    the text is made (String::createStringFromData) and when a reader steps through it.
    JUCE's own check (CharPointer_UTF8::isValidString) also lets overlong forms through:
    "\xC0\xBC" passes as two harmless bytes, yet JUCE's readers decode it as '<'. A check
    that looks at the raw bytes then sees other text than the reader behind it.
*/
struct Utf8Text
{
    /** Whether the bytes, up to the first zero byte, are UTF-8 as RFC 3629 defines it: every
        sequence complete and in its shortest form, no surrogate halves, nothing above
        U+10FFFF. Text that passes decodes to exactly the characters its bytes show. */
    static bool isStrictlyValid (const char* data, size_t numBytes);

    /** The text the bytes hold (a leading byte-order mark skipped, a zero byte ending it), or
        nothing when they are no strictly valid UTF-8 up to that point. */
    static std::optional<juce::String> fromBytes (const void* data, size_t numBytes);
};
