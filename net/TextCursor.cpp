#include "net/TextCursor.h"

#include <algorithm>
#include <cstring>

TextCursor::TextCursor (const char* text, size_t numBytes) :
    position (text), end (text == nullptr ? text : std::find (text, text + numBytes, '\0'))
{
}

void TextCursor::advance (size_t numBytes)
{
    position += std::min (numBytes, remaining());
}

bool TextCursor::startsWith (const char* prefix) const
{
    const auto length = std::strlen (prefix);
    return remaining() >= length && std::memcmp (position, prefix, length) == 0;
}

bool TextCursor::skipPast (const char* marker)
{
    const auto length = std::strlen (marker);
    const auto* found = std::search (position, end, marker, marker + length);
    position = found == end ? end : found + length;
    return found != end;
}

void TextCursor::skipWhitespace()
{
    while (isWhitespace (peek()))
        advance();
}

bool TextCursor::skipName()
{
    const auto* start = position;

    while (isNameCharacter (peek()))
        advance();

    return position != start;
}
