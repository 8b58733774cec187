#include "ui/look/ShownText.h"

#include <vector>

namespace
{
    struct CharacterRange
    {
        juce::juce_wchar first, last;
    };

    /** The bidirectional controls, then the invisible format characters. */
    constexpr CharacterRange neverDrawn[] {
        { 0x061c, 0x061c }, // Arabic letter mark
        { 0x200e, 0x200f }, // left-to-right and right-to-left marks
        { 0x202a, 0x202e }, // embeddings, their end, overrides
        { 0x2066, 0x2069 }, // isolates and their end

        { 0x180e, 0x180e },   // Mongolian vowel separator
        { 0x200b, 0x200d },   // zero-width space, non-joiner, joiner
        { 0x2060, 0x2064 },   // word joiner, invisible operators
        { 0x206a, 0x206f },   // the deprecated shaping and digit controls
        { 0xfeff, 0xfeff },   // zero-width no-break space (byte order mark)
        { 0xfff9, 0xfffb },   // interlinear annotation
        { 0xe0001, 0xe0001 }, // language tag
        { 0xe0020, 0xe007f }, // tag characters
    };

    bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

    bool isLineSeparator (juce::juce_wchar c) { return c == 0x85 || c == 0x2028 || c == 0x2029; }

    /** The text with every character mapped: to itself, another one, or to nothing (0). */
    template <typename Mapping>
    juce::String mapped (const juce::String& text, Mapping mapping)
    {
        std::vector<juce::juce_wchar> shown;
        auto changed = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const auto replacement = ShownText::isNeverDrawn (c) ? juce::juce_wchar (0) : mapping (c);
            changed = changed || replacement != c;

            if (replacement != 0)
                shown.push_back (replacement);
        }

        // Almost every text is drawn as it is: it is shared rather than copied.
        if (! changed)
            return text;

        shown.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (shown.data()));
    }
}

bool ShownText::isNeverDrawn (juce::juce_wchar character)
{
    for (const auto& range : neverDrawn)
        if (character >= range.first && character <= range.last)
            return true;

    return false;
}

juce::String ShownText::line (const juce::String& text)
{
    return mapped (text, [] (juce::juce_wchar c) { return isControl (c) || isLineSeparator (c) ? juce::juce_wchar (' ') : c; });
}

juce::String ShownText::lines (const juce::String& text)
{
    return mapped (text, [] (juce::juce_wchar c) {
        if (c == '\n' || c == '\r' || c == '\t')
            return c;

        if (isLineSeparator (c))
            return juce::juce_wchar ('\n');

        return isControl (c) ? juce::juce_wchar (' ') : c;
    });
}
