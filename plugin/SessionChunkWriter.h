#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Writes a state tree as the session chunk, byte for byte what
    juce::AudioProcessor::copyXmlToBinary writes for juce::ValueTree::createXml of it: the
    marker "VC2!", the text's length, the XML declaration and the tree as one line of XML
    (binary values as "base64:" attributes in JUCE's MemoryBlock text form), a zero byte.

    JUCE's way builds the XML element, the Base64 text of every archive, the whole text in a
    stream that grows as it goes, then the chunk: the archive's bytes held four times over and
    copied as often. This measures the chunk first and writes it once, straight into the
    destination.
*/
class SessionChunkWriter
{
public:
    /** Replaces the block's content with the tree's chunk. Takes a frozen tree
        (FrozenStateTree) as well as a plain one. */
    static void write (const juce::ValueTree& tree, juce::MemoryBlock& destination);
};
