#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/**
    A copy of a state tree that nobody changes once made, for threads other than the one that
    owns the tree to read: whatever a reader holds stays as it was.

    Its binary values (the session's picture archive: megabytes) are held as bytes shared by
    every copy of the frozen tree: copying it, or freezing the tree again after a change of
    some other property, copies no bytes. A juce::var holding a MemoryBlock copies the block
    with every copy of the var, so a frozen tree holds them in a var of its own kind, which
    no one but this class reads: such a tree is written out by SessionChunkWriter (or as XML
    here), never by juce::ValueTree::createXml.
*/
class FrozenStateTree
{
public:
    /** The tree, frozen. Binary values are taken from `previous` (a frozen tree, or an
        invalid one) where it holds the very same bytes under the same name, and copied
        otherwise. */
    static juce::ValueTree freeze (const juce::ValueTree& tree, const juce::ValueTree& previous = {});

    /** A value as a frozen tree holds it (binary data copied into shared bytes). */
    static juce::var freeze (const juce::var& value);

    /** The XML juce::ValueTree::createXml writes for the tree this one was frozen from (and
        changed since through ValueTree's own calls), attribute for attribute. */
    static std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& frozen);

    /** The shared bytes a frozen tree's value holds; nullptr for any other value. */
    static const juce::MemoryBlock* sharedBytes (const juce::var& value);
};
