#include "net/NestingCheck.h"

#include "net/InputLimits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    /** The text as the readers see it: its bytes up to the first zero byte. */
    class Cursor
    {
    public:
        Cursor (const char* text, size_t numBytes) :
            position (text), end (text == nullptr ? text : std::find (text, text + numBytes, '\0'))
        {
        }

        bool atEnd() const { return position >= end; }
        char peek() const { return atEnd() ? '\0' : *position; }
        void advance (size_t numBytes = 1) { position += std::min (numBytes, static_cast<size_t> (end - position)); }

        bool startsWith (const char* prefix) const
        {
            const auto length = std::strlen (prefix);
            return static_cast<size_t> (end - position) >= length && std::memcmp (position, prefix, length) == 0;
        }

        /** Moves past the next occurrence of the marker; false (at the end) when there is none. */
        bool skipPast (const char* marker)
        {
            const auto length = std::strlen (marker);
            const auto* found = std::search (position, end, marker, marker + length);
            position = found == end ? end : found + length;
            return found != end;
        }

        void skipWhitespace()
        {
            while (isWhitespace (peek()))
                advance();
        }

        /** Moves past a name; false when there is none here. */
        bool skipName()
        {
            const auto* start = position;

            while (isNameCharacter (peek()))
                advance();

            return position != start;
        }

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

    /** At '&': moves past one of XML's own entities or a character reference. JUCE's reader
        resolves any other name through the document type, and looks for its ';' however far
        away it is, so anything else is refused. */
    bool skipEntity (Cursor& cursor)
    {
        cursor.advance();

        for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (cursor.startsWith (name))
            {
                cursor.advance (std::strlen (name));
                return true;
            }
        }

        if (cursor.peek() != '#')
            return false;

        cursor.advance();
        const bool hexadecimal = cursor.peek() == 'x';

        if (hexadecimal)
            cursor.advance();

        constexpr int maximumDigits = 7;
        int digits = 0;

        for (; digits <= maximumDigits; ++digits, cursor.advance())
        {
            const auto c = cursor.peek();
            const bool isDigit = (c >= '0' && c <= '9')
                                 || (hexadecimal && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));

            if (! isDigit)
                break;
        }

        if (digits == 0 || digits > maximumDigits || cursor.peek() != ';')
            return false;

        cursor.advance();
        return true;
    }

    /** After "<name": moves past the attributes and the tag's end; an element with more
        attributes than InputLimits allow is refused. */
    enum class TagEnd
    {
        open,
        closed,
        refused,
        textEnded
    };

    TagEnd skipTagRest (Cursor& cursor)
    {
        for (int attributes = 0;; ++attributes)
        {
            cursor.skipWhitespace();

            if (cursor.atEnd())
                return TagEnd::textEnded;

            if (cursor.startsWith ("/>"))
            {
                cursor.advance (2);
                return TagEnd::closed;
            }

            if (cursor.peek() == '>')
            {
                cursor.advance();
                return TagEnd::open;
            }

            if (attributes == InputLimits::maximumXmlAttributesPerElement || ! cursor.skipName())
                return TagEnd::refused;

            cursor.skipWhitespace();

            if (cursor.peek() != '=')
                return TagEnd::refused;

            cursor.advance();
            cursor.skipWhitespace();
            const auto quote = cursor.peek();

            if (quote != '"' && quote != '\'')
                return TagEnd::refused;

            cursor.advance();

            while (cursor.peek() != quote)
            {
                if (cursor.atEnd())
                    return TagEnd::textEnded;

                if (cursor.peek() == '<')
                    return TagEnd::refused;

                if (cursor.peek() == '&')
                {
                    if (! skipEntity (cursor))
                        return TagEnd::refused;
                }
                else
                {
                    cursor.advance();
                }
            }

            cursor.advance();
        }
    }
}

bool NestingCheck::jsonWithin (const char* text, size_t numBytes, int maximumDepth)
{
    Cursor cursor (text, numBytes);
    int depth = 0;
    char quote = 0;

    for (; ! cursor.atEnd(); cursor.advance())
    {
        const auto c = cursor.peek();

        if (quote != 0)
        {
            if (c == '\\')
                cursor.advance();
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maximumDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            if (--depth < 0)
                return false;
        }
    }

    return true;
}

bool NestingCheck::xmlWithin (const char* text, size_t numBytes, int maximumDepth)
{
    Cursor cursor (text, numBytes);
    int depth = 0;
    bool rootSeen = false;

    // The child elements counted so far of each element open, the innermost last.
    std::vector<int> childrenOfOpen;
    childrenOfOpen.reserve (static_cast<size_t> (std::max (0, maximumDepth)));

    // JUCE's reader stops after the first element: nothing behind it is read.
    while (! (rootSeen && depth == 0))
    {
        if (cursor.atEnd())
            return true;

        // Each end marker is looked for behind its opening marker, as JUCE's reader does:
        // "<?>" opens a processing instruction, it does not close one.
        if (cursor.startsWith ("<!--"))
        {
            cursor.advance (std::strlen ("<!--"));
            cursor.skipPast ("-->");
        }
        else if (cursor.startsWith ("<![CDATA["))
        {
            if (depth == 0)
                return false;

            cursor.advance (std::strlen ("<![CDATA["));
            cursor.skipPast ("]]>");
        }
        else if (cursor.startsWith ("<?"))
        {
            // JUCE writes them only before the element, and its reader never returns from
            // one inside an element that text follows.
            if (depth > 0)
                return false;

            cursor.advance (std::strlen ("<?"));
            cursor.skipPast ("?>");
        }
        else if (cursor.startsWith ("<!"))
        {
            return false;
        }
        else if (cursor.startsWith ("</"))
        {
            cursor.advance (2);
            cursor.skipName();
            cursor.skipWhitespace();

            if (depth == 0 || cursor.peek() != '>')
                return cursor.atEnd() && depth > 0;

            cursor.advance();
            --depth;
            childrenOfOpen.pop_back();
        }
        else if (cursor.peek() == '<')
        {
            cursor.advance();

            if (! cursor.skipName())
                return false;

            if (! childrenOfOpen.empty() && ++childrenOfOpen.back() > InputLimits::maximumXmlChildrenPerElement)
                return false;

            switch (skipTagRest (cursor))
            {
                case TagEnd::open:
                    if (++depth > maximumDepth)
                        return false;
                    childrenOfOpen.push_back (0);
                    break;
                case TagEnd::closed:
                    break;
                case TagEnd::refused:
                    return false;
                case TagEnd::textEnded:
                    return true;
            }

            rootSeen = true;
        }
        else if (depth == 0)
        {
            // Before the element only white space may stand.
            if (! Cursor::isWhitespace (cursor.peek()))
                return false;

            cursor.advance();
        }
        else if (cursor.peek() == '&')
        {
            if (! skipEntity (cursor))
                return false;
        }
        else
        {
            cursor.advance();
        }
    }

    return true;
}
