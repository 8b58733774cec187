#pragma once

#include <cstddef>

/**
    A position in a text from outside as JUCE's readers see it: its bytes up to the first
    zero byte. The checks that decide whether a reader may see a text, and the readers of
    our own that take the same texts, step through it alike.
*/
class TextCursor
{
public:
    TextCursor (const char* text, size_t numBytes);

    bool atEnd() const { return position >= end; }
    char peek() const { return atEnd() ? '\0' : *position; }
    void advance (size_t numBytes = 1);
    const char* here() const { return position; }
    const char* textEnd() const { return end; }
    size_t remaining() const { return static_cast<size_t> (end - position); }

    bool startsWith (const char* prefix) const;

    /** Moves past the next occurrence of the marker; false (at the end) when there is none. */
    bool skipPast (const char* marker);

    void skipWhitespace();

    /** Moves past a name; false when there is none here. */
    bool skipName();

    static bool isWhitespace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** ASCII only: a name JUCE's reader might read differently is refused, not guessed at. */
    static bool isNameCharacter (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

private:
    const char* position;
    const char* const end;
};
