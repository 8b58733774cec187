#pragma once

#include <juce_core/juce_core.h>

/**
    Tells, without building anything, whether a text is safe to hand to a recursive reader:
    its nesting stays within a bound.

    Both checks look at the text as the readers will (UTF-8; a zero byte ends it) and err
    only towards refusing: a text they accept never nests deeper for the reader than they
    counted.
*/
struct NestingCheck
{
    /** Counts arrays and objects outside strings. Strings may be quoted with " or ' (JUCE's
        reader takes both), a backslash escapes the next character. A closing bracket with
        nothing open fails the check, as no reader goes on after it. */
    static bool jsonWithin (const char* text, size_t numBytes, int maximumDepth);

    /** Accepts only the plain XML that JUCE writes (prolog with processing instructions,
        comments, elements with quoted attributes, text, CDATA, character entities), nested
        at most maximumDepth elements deep, no element with more attributes or child
        elements than InputLimits allow per element. A document type declaration, a '<' inside a tag,
        or an entity that is not one of XML's own or a character reference fails the check:
        each could make JUCE's reader see elements the count did not. So does a processing
        instruction inside an element, which can keep JUCE's reader from ever returning. */
    static bool xmlWithin (const char* text, size_t numBytes, int maximumDepth);

    static bool jsonWithin (const juce::String& text, int maximumDepth)
    {
        return jsonWithin (text.toRawUTF8(), text.getNumBytesAsUTF8(), maximumDepth);
    }

    static bool xmlWithin (const juce::String& text, int maximumDepth)
    {
        return xmlWithin (text.toRawUTF8(), text.getNumBytesAsUTF8(), maximumDepth);
    }
};
