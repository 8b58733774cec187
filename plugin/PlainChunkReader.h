#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/**
    Reads the XML text of a session chunk in the one form JUCE's writer gives it (and
    SessionChunkWriter): white space, comments and processing instructions, then one empty
    element with quoted attributes. In one pass over the text, binary values decoded
    straight into the tree's own blocks: JUCE's reader holds the archive's text twice as a
    String, then decodes it into a block, and the tree copies that block once more.

    It takes only what it knows JUCE's reader (JuceChunkReader) would take, and gives the
    tree that reader gives: every check of that reader holds here too (strict UTF-8, no
    document type, entities and references only as NestingCheck allows them, at most
    InputLimits::maximumXmlAttributesPerElement attributes, no property twice, binary data
    that holds the size it states, within InputLimits::maximumArchiveBytes). Anything else,
    refused by that reader or not, it leaves to it.
*/
class PlainChunkReader
{
public:
    /** The tree the text holds; nothing when the text is not in that form or would be
        refused (JuceChunkReader then decides). */
    static std::optional<juce::ValueTree> read (const char* text, size_t length, const juce::Identifier& type);
};
