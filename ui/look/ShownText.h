#pragma once

#include <juce_core/juce_core.h>

/**
    Text from the service (titles, a picture's description, the user's address, the login
    code) as the editor draws it.

    Unicode's bidirectional controls reorder what follows them wherever text is laid out by
    the Unicode rules (the platform's own text drawing, a screen reader, a copy pasted
    elsewhere), so a title could show its end first. Zero-width and other invisible format
    characters draw nothing: two texts that differ only by them look alike, and a text can
    seem to end where it does not. Neither kind is drawn. The text itself stays as it came
    (stored, saved with the session, sent back to the service): only what is drawn is this.
*/
struct ShownText
{
    /** For a text drawn on one line (a title, an address, a code): without the characters
        that are never drawn, and every line break or other control character a space, so
        that it stays on its line and ends in "..." where its box does. */
    static juce::String line (const juce::String& text);

    /** For a text of several lines (a description): as line(), but line breaks and tabs
        stay what they are (a line or paragraph separator becomes a line break). */
    static juce::String lines (const juce::String& text);

    /** Whether the character is a bidirectional control or an invisible format character:
        one that is never drawn. */
    static bool isNeverDrawn (juce::juce_wchar character);
};
