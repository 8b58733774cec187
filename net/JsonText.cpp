/*
 * Checks size and nesting before nlohmann's parser builds anything.
 */
#include "net/JsonText.h"

#include "net/InputLimits.h"
#include "net/NestingCheck.h"

nlohmann::json JsonText::parse (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Size comes first, so an oversized text skips the nesting scan.
    if (static_cast<juce::int64> (numBytes) > InputLimits::maximumAnswerBytes
        || ! NestingCheck::jsonWithin (utf8, numBytes, InputLimits::maximumNesting))
        return nlohmann::json (nlohmann::json::value_t::discarded);

    // Without exceptions, malformed text yields the same discarded value as the refusals above.
    constexpr bool allowExceptions = false;
    return nlohmann::json::parse (utf8, utf8 + numBytes, nullptr, allowExceptions);
}
