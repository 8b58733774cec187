/*
 * Requires http or https and a non-empty host, then copies the trimmed address byte by byte in
 * UTF-8, writing each byte that may not stand as it is as '%' and two hex digits.
 */
#include "net/WebAddress.h"

#include <cstring>

namespace
{
    /** RFC 3986's unreserved and reserved characters: everything an address may hold as it is. */
    bool isAddressCharacter (unsigned char c)
    {
        static constexpr const char* punctuation = "-._~:/?#[]@!$&'()*+,;=";
        // strchr also finds the closing zero of the string it searches, so without the test for 0
        // a zero byte would pass as punctuation.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || (c != 0 && std::strchr (punctuation, c) != nullptr);
    }

    bool isHexDigit (unsigned char c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; }
}

std::optional<juce::String> WebAddress::normalised (const juce::String& address)
{
    const auto text = address.trim();
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false);
    const auto host = text.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);

    if (! (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https")) || host.isEmpty())
        return std::nullopt;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto numBytes = text.getNumBytesAsUTF8();
    juce::String result;
    result.preallocateBytes (numBytes * 3);

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = bytes[i];
        // The range test comes first, so no digit is read past the end: "100%" becomes "100%25",
        // while "%20" keeps its '%' and its digits are then copied as ordinary characters.
        const bool startsPercentEncoding = c == '%' && i + 2 < numBytes && isHexDigit (bytes[i + 1]) && isHexDigit (bytes[i + 2]);

        if (isAddressCharacter (c) || startsPercentEncoding)
            result << static_cast<char> (c);
        else
            result << '%' << juce::String::toHexString (static_cast<int> (c)).toUpperCase().paddedLeft ('0', 2);
    }

    return result;
}
