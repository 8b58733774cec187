#include "plugin/SessionChunk.h"

#include "net/InputLimits.h"
#include "plugin/JuceChunkReader.h"
#include "plugin/PlainChunkReader.h"

#include <algorithm>

namespace
{
    constexpr int headerSize = 8;
    constexpr juce::uint32 xmlMarker = 0x21324356; // "VC2!"

    /** JUCE's XML reader takes a text cut off right after an attribute, or right after a
        value's opening quote, for a complete element: a chunk cut short must end in '>'. */
    bool isComplete (const char* text, int length)
    {
        while (length > 0 && juce::CharacterFunctions::isWhitespace (text[length - 1]))
            --length;

        return length > 0 && text[length - 1] == '>';
    }
}

std::optional<SessionChunk::Text> SessionChunk::textOf (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize || sizeInBytes > InputLimits::maximumSessionChunkBytes
        || juce::ByteOrder::littleEndianInt (data) != xmlMarker)
        return std::nullopt;

    // The text ends at its stored length, the chunk's end or a zero byte, whichever comes first.
    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto* text = static_cast<const char*> (data) + headerSize;
    const auto available = juce::jmin (sizeInBytes - headerSize, storedLength);
    const auto length = static_cast<int> (std::find (text, text + juce::jmax (0, available), '\0') - text);

    if (! isComplete (text, length))
        return std::nullopt;

    return Text { text, length };
}

juce::ValueTree SessionChunk::read (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    const auto text = textOf (data, sizeInBytes);

    if (! text.has_value())
        return {};

    if (auto tree = PlainChunkReader::read (text->start, static_cast<size_t> (text->length), type))
        return std::move (*tree);

    return JuceChunkReader::read (text->start, text->length, type);
}

juce::ValueTree SessionChunk::readThroughJuce (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    const auto text = textOf (data, sizeInBytes);
    return text.has_value() ? JuceChunkReader::read (text->start, text->length, type) : juce::ValueTree();
}
