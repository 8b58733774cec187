#include "plugin/SessionChunkWriter.h"

#include "plugin/FrozenStateTree.h"
#include "plugin/MemoryBlockText.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{
    constexpr juce::uint32 xmlMarker = 0x21324356; // "VC2!"
    constexpr size_t headerSize = 8;
    constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    constexpr const char* binaryPrefix = "base64:";

    /** The characters JUCE's XML writer leaves as they are (XmlOutputFunctions); it writes
        every other one as an entity, newlines and everything beyond ASCII included. */
    constexpr std::array<bool, 128> makeLegalCharacters()
    {
        std::array<bool, 128> legal {};

        for (int c = 'a'; c <= 'z'; ++c)
            legal[static_cast<size_t> (c)] = true;

        for (int c = 'A'; c <= 'Z'; ++c)
            legal[static_cast<size_t> (c)] = true;

        for (int c = '0'; c <= '9'; ++c)
            legal[static_cast<size_t> (c)] = true;

        for (const auto* c = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *c != 0; ++c)
            legal[static_cast<size_t> (*c)] = true;

        return legal;
    }

    constexpr auto legalCharacters = makeLegalCharacters();

    /** One attribute as JUCE's element holds it: its text, or the bytes whose text it is. */
    struct Attribute
    {
        juce::String name;
        juce::String text;
        const juce::MemoryBlock* bytes = nullptr;
    };

    /** The element juce::ValueTree::createXml makes of a tree, without the texts of its
        binary values. */
    struct Element
    {
        juce::String tag;
        std::vector<Attribute> attributes;
        std::vector<Element> children;

        explicit Element (const juce::ValueTree& tree) :
            tag (tree.getType().toString())
        {
            attributes.reserve (static_cast<size_t> (tree.getNumProperties()));

            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto name = tree.getPropertyName (i);
                const auto& value = tree.getProperty (name);
                const auto* bytes = FrozenStateTree::sharedBytes (value);

                if (bytes == nullptr)
                    bytes = value.getBinaryData();

                if (bytes != nullptr)
                    set ({ binaryPrefix + name.toString(), {}, bytes });
                else
                    set ({ name.toString(), value.toString(), nullptr });
            }

            children.reserve (static_cast<size_t> (tree.getNumChildren()));

            for (int i = 0; i < tree.getNumChildren(); ++i)
                children.emplace_back (tree.getChild (i));
        }

    private:
        /** As juce::XmlElement::setAttribute: a name set before keeps its place and takes the
            new value (a property "base64:x" beside binary data "x"). The session holds a
            few dozen properties: the walk is short. */
        void set (Attribute attribute)
        {
            for (auto& existing : attributes)
            {
                if (existing.name == attribute.name)
                {
                    existing = std::move (attribute);
                    return;
                }
            }

            attributes.push_back (std::move (attribute));
        }
    };

    /** Counts the bytes the text takes, so that the chunk is allocated once. */
    class Measure
    {
    public:
        void put (char) { ++size; }
        void put (const char*, size_t numBytes) { size += numBytes; }
        void putBinary (const juce::MemoryBlock& bytes) { size += MemoryBlockText::charactersFor (bytes.getSize()); }

        size_t size = 0;
    };

    /** Writes the text into memory measured for it. */
    class Write
    {
    public:
        explicit Write (char* start) :
            position (start) {}

        void put (char c) { *position++ = c; }

        void put (const char* bytes, size_t numBytes)
        {
            std::memcpy (position, bytes, numBytes);
            position += numBytes;
        }

        void putBinary (const juce::MemoryBlock& bytes)
        {
            MemoryBlockText::encode (bytes.getData(), bytes.getSize(), position);
            position += MemoryBlockText::charactersFor (bytes.getSize());
        }

    private:
        char* position;
    };

    template <typename Output>
    void putText (Output& output, const char* text)
    {
        output.put (text, std::strlen (text));
    }

    template <typename Output>
    void putText (Output& output, const juce::String& text)
    {
        output.put (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** As XmlOutputFunctions::escapeIllegalXmlChars writes an attribute's value: character by
        character as JUCE's String reads them. */
    template <typename Output>
    void putEscaped (Output& output, const juce::String& text)
    {
        for (auto t = text.getCharPointer();;)
        {
            const auto character = static_cast<juce::uint32> (t.getAndAdvance());

            if (character == 0)
                return;

            if (character < legalCharacters.size() && legalCharacters[character])
            {
                output.put (static_cast<char> (character));
                continue;
            }

            switch (character)
            {
                case '&': putText (output, "&amp;"); break;
                case '"': putText (output, "&quot;"); break;
                case '>': putText (output, "&gt;"); break;
                case '<': putText (output, "&lt;"); break;
                default:
                    putText (output, "&#");
                    putText (output, juce::String (static_cast<int> (character)));
                    output.put (';');
                    break;
            }
        }
    }

    /** As juce::XmlElement::writeElementAsText writes an element on one line. */
    template <typename Output>
    void putElement (Output& output, const Element& element)
    {
        output.put ('<');
        putText (output, element.tag);

        for (const auto& attribute : element.attributes)
        {
            output.put (' ');
            putText (output, attribute.name);
            putText (output, "=\"");

            if (attribute.bytes != nullptr)
            {
                putText (output, juce::String (static_cast<unsigned int> (attribute.bytes->getSize())));
                output.put ('.');
                output.putBinary (*attribute.bytes);
            }
            else
            {
                putEscaped (output, attribute.text);
            }

            output.put ('"');
        }

        if (element.children.empty())
        {
            putText (output, "/>");
            return;
        }

        output.put ('>');

        for (const auto& child : element.children)
            putElement (output, child);

        putText (output, "</");
        putText (output, element.tag);
        output.put ('>');
    }

    template <typename Output>
    void putDocument (Output& output, const Element& element)
    {
        putText (output, declaration);
        putElement (output, element);
    }
}

void SessionChunkWriter::write (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    // An invalid tree gives no element, and JUCE's processor then writes nothing.
    if (! tree.isValid())
        return;

    const Element element (tree);
    Measure measure;
    putDocument (measure, element);

    // Emptied first, so that growing the block copies none of its old bytes.
    destination.reset();
    destination.setSize (headerSize + measure.size + 1, false);

    auto* chunk = static_cast<char*> (destination.getData());
    const auto marker = juce::ByteOrder::swapIfBigEndian (xmlMarker);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (measure.size));
    std::memcpy (chunk, &marker, sizeof (marker));
    std::memcpy (chunk + sizeof (marker), &length, sizeof (length));

    Write write (chunk + headerSize);
    putDocument (write, element);
    chunk[headerSize + measure.size] = 0;
}
