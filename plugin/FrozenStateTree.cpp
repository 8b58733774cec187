#include "plugin/FrozenStateTree.h"

namespace
{
    constexpr const char* binaryPrefix = "base64:";

    /** Bytes that every copy of a frozen tree shares; nobody changes them. */
    class SharedBytes : public juce::ReferenceCountedObject
    {
    public:
        explicit SharedBytes (const juce::MemoryBlock& source) :
            bytes (source) {}

        const juce::MemoryBlock bytes;
    };

    juce::var frozenValue (const juce::var& value, const juce::var* previous)
    {
        const auto* block = value.getBinaryData();

        if (block == nullptr)
            return value;

        // Comparing costs a read of the bytes; copying them, an allocation as large besides.
        if (previous != nullptr)
            if (const auto* kept = FrozenStateTree::sharedBytes (*previous); kept != nullptr && *kept == *block)
                return *previous;

        return juce::var (new SharedBytes (*block));
    }
}

juce::var FrozenStateTree::freeze (const juce::var& value)
{
    return frozenValue (value, nullptr);
}

juce::ValueTree FrozenStateTree::freeze (const juce::ValueTree& tree, const juce::ValueTree& previous)
{
    if (! tree.isValid())
        return {};

    juce::ValueTree frozen (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        frozen.setProperty (name, frozenValue (tree.getProperty (name), previous.getPropertyPointer (name)), nullptr);
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
        frozen.appendChild (freeze (tree.getChild (i), previous.getChild (i)), nullptr);

    return frozen;
}

std::unique_ptr<juce::XmlElement> FrozenStateTree::createXml (const juce::ValueTree& frozen)
{
    if (! frozen.isValid())
        return nullptr;

    // As juce::NamedValueSet::copyToXmlAttributes writes the properties, in their order.
    // JUCE finds a property and sets an attribute by walking the lists from their start:
    // a cost of the square of their number, which the session chunk's reader bounds.
    auto xml = std::make_unique<juce::XmlElement> (frozen.getType());

    for (int i = 0; i < frozen.getNumProperties(); ++i)
    {
        const auto name = frozen.getPropertyName (i);
        const auto& value = frozen.getProperty (name);
        const auto* bytes = sharedBytes (value);

        if (bytes == nullptr)
            bytes = value.getBinaryData();

        if (bytes != nullptr)
            xml->setAttribute (binaryPrefix + name.toString(), bytes->toBase64Encoding());
        else
            xml->setAttribute (name, value.toString());
    }

    // Added at the front from the last, as ValueTree::createXml does: adding at the end
    // walks every child added before.
    for (auto i = frozen.getNumChildren(); --i >= 0;)
        xml->prependChildElement (createXml (frozen.getChild (i)).release());

    return xml;
}

const juce::MemoryBlock* FrozenStateTree::sharedBytes (const juce::var& value)
{
    const auto* shared = dynamic_cast<const SharedBytes*> (value.getObject());
    return shared != nullptr ? &shared->bytes : nullptr;
}
