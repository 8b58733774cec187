#include "plugin/SessionChunk.h"

#include "net/InputLimits.h"
#include "net/NestingCheck.h"
#include "net/Utf8Text.h"

#include <set>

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

    /** JUCE writes binary data as "base64:name"="<byte count>.<characters>" and, reading it
        back, allocates whatever count the text states before decoding, negative counts
        wrapping round to enormous ones: the count must be what the characters that follow
        hold, and within what an archive may be. */
    bool isBinaryAsJuceWritesIt (const juce::String& value)
    {
        const auto dot = value.indexOfChar ('.');
        const auto count = value.substring (0, dot);
        constexpr int maximumDigits = 10;

        if (dot <= 0 || dot > maximumDigits || ! count.containsOnly ("0123456789"))
            return false;

        const auto numBytes = count.getLargeIntValue();
        const auto numCharacters = static_cast<juce::int64> (value.getNumBytesAsUTF8()) - dot - 1;

        return numBytes <= InputLimits::maximumArchiveBytes && numCharacters == (numBytes * 8 + 5) / 6;
    }

    constexpr const char* binaryPrefix = "base64:";

    /** JUCE's XML reader keeps an attribute that appears twice twice, and the state tree
        made from it then holds two properties of one name, of which only the first is ever
        read or changed. The same happens to "name" beside "base64:name": the state tree
        takes both as the property "name". JUCE never writes such an element, nor binary
        data in any other form than the one above. Depth, and attributes and children per
        element, are bounded already: JUCE gives an element's attributes only by index, each
        found by walking the list from its start, so this walk costs the square of a count
        that is small. */
    bool hasAttributesJuceNeverWrites (const juce::XmlElement& element)
    {
        std::set<juce::String> propertyNames;
        const auto numAttributes = element.getNumAttributes();

        for (int i = 0; i < numAttributes; ++i)
        {
            const auto name = element.getAttributeName (i);
            const bool isBinary = name.startsWith (binaryPrefix);

            if (! propertyNames.insert (isBinary ? name.fromFirstOccurrenceOf (binaryPrefix, false, false) : name).second)
                return true;

            if (isBinary && ! isBinaryAsJuceWritesIt (element.getAttributeValue (i)))
                return true;
        }

        for (const auto* child : element.getChildIterator())
            if (hasAttributesJuceNeverWrites (*child))
                return true;

        return false;
    }
}

juce::ValueTree SessionChunk::read (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    if (data == nullptr || sizeInBytes <= headerSize || sizeInBytes > InputLimits::maximumSessionChunkBytes
        || juce::ByteOrder::littleEndianInt (data) != xmlMarker)
        return {};

    // The text ends at its stored length, the chunk's end or a zero byte, whichever comes first.
    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto* text = static_cast<const char*> (data) + headerSize;
    const auto available = juce::jmin (sizeInBytes - headerSize, storedLength);
    const auto length = static_cast<int> (std::find (text, text + juce::jmax (0, available), '\0') - text);

    if (! isComplete (text, length) || ! Utf8Text::isStrictlyValid (text, static_cast<size_t> (length))
        || ! NestingCheck::xmlWithin (text, static_cast<size_t> (length), InputLimits::maximumNesting))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, length));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()) || hasAttributesJuceNeverWrites (*xml))
        return {};

    return juce::ValueTree::fromXml (*xml);
}
