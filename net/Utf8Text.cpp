#include "net/Utf8Text.h"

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

    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (numBytes)))
        return std::nullopt;

    return juce::String::fromUTF8 (text, static_cast<int> (numBytes));
}
