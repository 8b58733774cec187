/*
 * Turns JSON text into an nlohmann value and, in a second step, into JUCE's own types. The size
 * and nesting checks in parse() run before the library reads the text. toVar() relies on them, as
 * it calls itself for nested values and counts no depth.
 */
#include "net/JsonText.h"

#include <limits>

#include "net/InputLimits.h"
#include "net/NestingCheck.h"

nlohmann::json JsonText::parse (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Size is tested first, so an oversized text is not even scanned; a text of exactly the
    // maximum still passes.
    if (static_cast<juce::int64> (numBytes) > InputLimits::maximumAnswerBytes
        || ! NestingCheck::jsonWithin (utf8, numBytes, InputLimits::maximumNesting))
        return nlohmann::json (nlohmann::json::value_t::discarded);

    // Without exceptions a syntax error also yields a discarded value, so callers have one failure
    // to test for.
    constexpr bool allowExceptions = false;
    return nlohmann::json::parse (utf8, utf8 + numBytes, nullptr, allowExceptions);
}

juce::var JsonText::toVar (const nlohmann::json& value)
{
    using Type = nlohmann::json::value_t;

    switch (value.type())
    {
        case Type::boolean:
            return value.get<bool>();

        case Type::number_integer:
        {
            const auto number = value.get<std::int64_t>();

            if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
                return static_cast<int> (number);

            return static_cast<juce::int64> (number);
        }

        // The parser stores integers without a minus sign here: 7 becomes an int, 3000000000 an
        // int64.
        case Type::number_unsigned:
        {
            const auto number = value.get<std::uint64_t>();

            if (number <= static_cast<std::uint64_t> (std::numeric_limits<int>::max()))
                return static_cast<int> (number);

            if (number <= static_cast<std::uint64_t> (std::numeric_limits<juce::int64>::max()))
                return static_cast<juce::int64> (number);

            // Beyond the int64 range a double keeps the magnitude but may lose low digits.
            return static_cast<double> (number);
        }

        case Type::number_float:
            return value.get<double>();

        case Type::string:
        {
            const auto& text = value.get_ref<const std::string&>();
            return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
        }

        case Type::array:
        {
            juce::Array<juce::var> items;

            for (const auto& item : value)
                items.add (toVar (item));

            return items;
        }

        case Type::object:
        {
            auto object = std::make_unique<juce::DynamicObject>();

            for (const auto& [name, member] : value.items())
                object->setProperty (juce::Identifier (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()))), toVar (member));

            // The var takes over the reference-counted object; release() keeps the unique_ptr from
            // deleting it too.
            return object.release();
        }

        // After conversion a failed parse looks the same as a JSON null.
        case Type::null:
        case Type::binary:
        case Type::discarded:
            break;
    }

    return {};
}
