#include "plugin/PlainChunkReader.h"

#include "net/InputLimits.h"
#include "net/TextCursor.h"
#include "net/Utf8Text.h"
#include "net/XmlEntity.h"
#include "plugin/MemoryBlockText.h"

#include <cstring>

namespace
{
    constexpr const char* binaryPrefix = "base64:";
    constexpr int maximumCountDigits = 10;

    juce::String textBetween (const char* start, const char* end)
    {
        return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
    }

    /** White space, comments and processing instructions before the element, as JUCE's
        reader skips them; false when one of them does not end. */
    bool skipProlog (TextCursor& cursor)
    {
        for (;;)
        {
            cursor.skipWhitespace();

            if (cursor.startsWith ("<!--"))
            {
                cursor.advance (std::strlen ("<!--"));

                if (! cursor.skipPast ("-->"))
                    return false;
            }
            else if (cursor.startsWith ("<?"))
            {
                cursor.advance (std::strlen ("<?"));

                if (! cursor.skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** A text attribute's value, the cursor behind its opening quote: as JUCE's reader
        makes it, the runs between entities appended as they stand and each entity's code
        appended as a character. */
    std::optional<juce::String> readText (TextCursor& cursor, char quote)
    {
        const auto* start = cursor.here();
        const auto* run = start;
        juce::String value;

        while (cursor.peek() != quote)
        {
            if (cursor.atEnd() || cursor.peek() == '<')
                return std::nullopt;

            if (cursor.peek() != '&')
            {
                cursor.advance();
                continue;
            }

            value.appendCharPointer (juce::CharPointer_UTF8 (run), juce::CharPointer_UTF8 (cursor.here()));
            const auto code = XmlEntity::read (cursor);

            if (! code.has_value())
                return std::nullopt;

            value << static_cast<juce::juce_wchar> (*code);
            run = cursor.here();
        }

        // Entities are ASCII: the value's bytes are valid exactly when the text's are.
        if (! Utf8Text::isStrictlyValid (start, static_cast<size_t> (cursor.here() - start)))
            return std::nullopt;

        if (run == start)
            value = textBetween (start, cursor.here());
        else
            value.appendCharPointer (juce::CharPointer_UTF8 (run), juce::CharPointer_UTF8 (cursor.here()));

        cursor.advance();
        return value;
    }

    /** Binary data's byte count, the cursor behind the opening quote: digits up to the '.',
        as JUCE writes them. */
    std::optional<size_t> readCount (TextCursor& cursor)
    {
        juce::int64 count = 0;
        int digits = 0;

        for (; cursor.peek() >= '0' && cursor.peek() <= '9'; cursor.advance())
        {
            if (++digits > maximumCountDigits)
                return std::nullopt;

            count = count * 10 + (cursor.peek() - '0');
        }

        if (digits == 0 || cursor.peek() != '.' || count > InputLimits::maximumArchiveBytes)
            return std::nullopt;

        cursor.advance();
        return static_cast<size_t> (count);
    }

    /** Decodes binary data into the tree's own block under the name, the cursor behind the
        opening quote. The block is made empty in the tree and filled there: a var holding
        a block copies it whenever the var is copied, as setProperty does. */
    bool readBinary (TextCursor& cursor, char quote, juce::ValueTree& tree, const juce::Identifier& name)
    {
        const auto count = readCount (cursor);

        if (! count.has_value())
            return false;

        // Exactly as many characters as the count takes, then the closing quote: checked
        // before anything is allocated.
        const auto numCharacters = MemoryBlockText::charactersFor (*count);

        if (cursor.remaining() <= numCharacters || cursor.here()[numCharacters] != quote)
            return false;

        tree.setProperty (name, juce::MemoryBlock(), nullptr);
        auto* block = tree.getProperty (name).getBinaryData();
        block->setSize (*count, false);

        if (! MemoryBlockText::decode (cursor.here(), block->getData(), *count))
            return false;

        cursor.advance (numCharacters + 1);
        return true;
    }

    /** One attribute, the cursor at its name: set on the tree as JUCE's reader and
        juce::ValueTree::fromXml set it. */
    bool readAttribute (TextCursor& cursor, juce::ValueTree& tree)
    {
        const auto* nameStart = cursor.here();

        if (! cursor.skipName())
            return false;

        const auto name = textBetween (nameStart, cursor.here());
        cursor.skipWhitespace();

        if (cursor.peek() != '=')
            return false;

        cursor.advance();
        cursor.skipWhitespace();
        const auto quote = cursor.peek();

        if (quote != '"' && quote != '\'')
            return false;

        cursor.advance();
        const bool isBinary = name.startsWith (binaryPrefix);
        const auto propertyName = isBinary ? name.substring (static_cast<int> (std::strlen (binaryPrefix))) : name;

        // JUCE's reader keeps a name twice, and "name" beside "base64:name" as two
        // properties "name": refused there, so left to it.
        if (propertyName.isEmpty() || tree.hasProperty (propertyName))
            return false;

        if (isBinary)
            return readBinary (cursor, quote, tree, propertyName);

        const auto value = readText (cursor, quote);

        if (! value.has_value())
            return false;

        tree.setProperty (propertyName, *value, nullptr);
        return true;
    }

    /** The element's attributes up to its "/>", the cursor behind its name. */
    bool readAttributes (TextCursor& cursor, juce::ValueTree& tree)
    {
        for (int attributes = 0;; ++attributes)
        {
            cursor.skipWhitespace();

            if (cursor.startsWith ("/>"))
            {
                cursor.advance (2);
                return true;
            }

            // An element with content ('>') is JUCE's reader's to read.
            if (attributes == InputLimits::maximumXmlAttributesPerElement || ! readAttribute (cursor, tree))
                return false;
        }
    }
}

std::optional<juce::ValueTree> PlainChunkReader::read (const char* text, size_t length, const juce::Identifier& type)
{
    TextCursor cursor (text, length);

    if (! skipProlog (cursor) || ! Utf8Text::isStrictlyValid (text, static_cast<size_t> (cursor.here() - text)))
        return std::nullopt;

    if (cursor.peek() != '<')
        return std::nullopt;

    cursor.advance();
    const auto* tagStart = cursor.here();

    if (! cursor.skipName())
        return std::nullopt;

    const auto tag = textBetween (tagStart, cursor.here());

    if (! tag.equalsIgnoreCase (type.toString()))
        return std::nullopt;

    juce::ValueTree tree { juce::Identifier (tag) };

    if (! readAttributes (cursor, tree))
        return std::nullopt;

    // JUCE's reader reads nothing behind the element, but the whole text must be UTF-8.
    if (! Utf8Text::isStrictlyValid (cursor.here(), cursor.remaining()))
        return std::nullopt;

    return tree;
}
