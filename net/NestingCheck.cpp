#include "net/NestingCheck.h"

#include "net/InputLimits.h"
#include "net/TextCursor.h"
#include "net/XmlEntity.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    /** After "<name": moves past the attributes and the tag's end; an element with more
        attributes than InputLimits allow is refused. */
    enum class TagEnd
    {
        open,
        closed,
        refused,
        textEnded
    };

    TagEnd skipTagRest (TextCursor& cursor)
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
                    if (! XmlEntity::read (cursor).has_value())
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
    TextCursor cursor (text, numBytes);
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
    TextCursor cursor (text, numBytes);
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
            if (! TextCursor::isWhitespace (cursor.peek()))
                return false;

            cursor.advance();
        }
        else if (cursor.peek() == '&')
        {
            if (! XmlEntity::read (cursor).has_value())
                return false;
        }
        else
        {
            cursor.advance();
        }
    }

    return true;
}
