#include "net/XmlEntity.h"

#include <cstring>

namespace
{
    int digitValue (char c, bool hexadecimal)
    {
        if (c >= '0' && c <= '9')
            return c - '0';

        if (hexadecimal && c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        if (hexadecimal && c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        return -1;
    }
}

std::optional<long> XmlEntity::read (TextCursor& cursor)
{
    struct Named
    {
        const char* name;
        char character;
    };

    cursor.advance();

    for (const auto& named : { Named { "amp;", '&' }, Named { "lt;", '<' }, Named { "gt;", '>' },
                               Named { "quot;", '"' }, Named { "apos;", '\'' } })
    {
        if (cursor.startsWith (named.name))
        {
            cursor.advance (std::strlen (named.name));
            return named.character;
        }
    }

    if (cursor.peek() != '#')
        return std::nullopt;

    cursor.advance();
    const bool hexadecimal = cursor.peek() == 'x';

    if (hexadecimal)
        cursor.advance();

    constexpr int maximumDigits = 7;
    const int radix = hexadecimal ? 16 : 10;
    long code = 0;
    int digits = 0;

    for (; digits <= maximumDigits; ++digits, cursor.advance())
    {
        const auto value = digitValue (cursor.peek(), hexadecimal);

        if (value < 0)
            break;

        code = code * radix + value;
    }

    if (digits == 0 || digits > maximumDigits || cursor.peek() != ';')
        return std::nullopt;

    cursor.advance();
    return code;
}
