#include "net/Utf8Text.h"

namespace
{
    /** The range a sequence's second byte must lie in, by its first byte (RFC 3629,
        section 4): these ranges are what rule out overlong forms, surrogates and code
        points beyond U+10FFFF. The later continuation bytes are always 0x80..0xBF. */
    struct Lead
    {
        int length;
        unsigned char secondMinimum;
        unsigned char secondMaximum;
    };

    std::optional<Lead> leadOf (unsigned char first)
    {
        if (first >= 0xc2 && first <= 0xdf) return Lead { 2, 0x80, 0xbf };
        if (first == 0xe0) return Lead { 3, 0xa0, 0xbf };
        if (first >= 0xe1 && first <= 0xec) return Lead { 3, 0x80, 0xbf };
        if (first == 0xed) return Lead { 3, 0x80, 0x9f };
        if (first >= 0xee && first <= 0xef) return Lead { 3, 0x80, 0xbf };
        if (first == 0xf0) return Lead { 4, 0x90, 0xbf };
        if (first >= 0xf1 && first <= 0xf3) return Lead { 4, 0x80, 0xbf };
        if (first == 0xf4) return Lead { 4, 0x80, 0x8f };
        return std::nullopt;
    }

    bool isContinuation (unsigned char byte) { return byte >= 0x80 && byte <= 0xbf; }
}

bool Utf8Text::isStrictlyValid (const char* data, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes && bytes[i] != 0)
    {
        const auto first = bytes[i];

        if (first < 0x80)
        {
            ++i;
            continue;
        }

        const auto lead = leadOf (first);

        if (! lead.has_value() || numBytes - i < static_cast<size_t> (lead->length))
            return false;

        const auto second = bytes[i + 1];

        if (second < lead->secondMinimum || second > lead->secondMaximum)
            return false;

        for (int k = 2; k < lead->length; ++k)
            if (! isContinuation (bytes[i + static_cast<size_t> (k)]))
                return false;

        i += static_cast<size_t> (lead->length);
    }

    return true;
}

std::optional<juce::String> Utf8Text::fromBytes (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*> (data);

    if (text == nullptr || numBytes == 0)
        return juce::String();

    if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max()))
        return std::nullopt;

    constexpr size_t byteOrderMarkSize = 3;

    if (numBytes >= byteOrderMarkSize && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += byteOrderMarkSize;
        numBytes -= byteOrderMarkSize;
    }

    if (! isStrictlyValid (text, numBytes))
        return std::nullopt;

    // JUCE would take a zero byte into the string; readers stop at it, so the text does too.
    const auto length = static_cast<int> (std::find (text, text + numBytes, '\0') - text);
    return juce::String::fromUTF8 (text, length);
}
