/*
 * Checks that a frozen session tree stands in for the live one. One test builds each tree of a
 * table twice, freezes one of the two, makes the same edit to detached copies of both and compares
 * the XML text they give. The other follows the addresses of the binary blocks through copying and
 * a second freeze, so it can tell a shared block from an equal one.
 */
#include <gtest/gtest.h>

#include "plugin/FrozenStateTree.h"

#include <functional>

// The frozen copy of the session tree that other threads read and write out: written byte for
// byte as JUCE writes the tree itself, its bytes shared rather than copied.

namespace
{
    juce::MemoryBlock bytes (const char* text) { return { text, std::strlen (text) }; }

    // A null element becomes a fixed text, so a missing element on one side only fails as a
    // readable difference in strings.
    juce::String xmlOf (const std::unique_ptr<juce::XmlElement>& xml)
    {
        return xml != nullptr ? xml->toString() : juce::String ("(none)");
    }

    // Binary values sit on the root and on a child, so freezing has to go below the top level. "b"
    // is set after the children are added and holds zero bytes.
    juce::ValueTree withChildren()
    {
        juce::ValueTree tree ("savedParams");
        tree.setProperty ("a", 1, nullptr);
        juce::ValueTree child ("CHILD");
        child.setProperty ("blob", bytes ("child bytes"), nullptr);
        child.appendChild (juce::ValueTree ("GRANDCHILD").setProperty ("x", "y", nullptr), nullptr);
        tree.appendChild (child, nullptr);
        tree.appendChild (juce::ValueTree ("SECOND"), nullptr);
        tree.setProperty ("b", bytes (""), nullptr);
        return tree;
    }
}

TEST (FrozenStateTree, IsWrittenAsJuceWritesTheTreeItWasFrozenFromAndChangedAlike)
{
    using Change = std::function<void (juce::ValueTree&)>;

    struct Case
    {
        const char* name;
        std::function<juce::ValueTree()> tree;
        Change change; ///< made to the frozen copy and to a copy of the tree alike
    };

    const auto scalars = [] {
        juce::ValueTree tree ("savedParams");
        // Holds the characters XML has to escape, a line break and a two-byte UTF-8 letter.
        tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("quotes \" & <angles> \xc3\xa9 \n new line")), nullptr);
        tree.setProperty ("empty", juce::String(), nullptr);
        tree.setProperty ("int", -7, nullptr);
        // 2 to the power of 40 is 1099511627776, which does not fit in 32 bits, so a value
        // narrowed to int would show.
        tree.setProperty ("int64", juce::int64 (1) << 40, nullptr);
        // Needs 17 significant digits: rounded to fewer it would read 0.3.
        tree.setProperty ("double", 0.30000000000000004, nullptr);
        tree.setProperty ("bool", true, nullptr);
        tree.setProperty ("void", juce::var(), nullptr);
        return tree;
    };

    const auto archive = [] {
        juce::ValueTree tree ("savedParams");
        tree.setProperty ("selectedTrackId", "t1", nullptr);
        tree.setProperty ("pictures", bytes ("picture files"), nullptr);
        tree.setProperty ("positions", bytes (""), nullptr);
        tree.setProperty ("imageIndex", 3, nullptr);
        return tree;
    };

    const Change none = [] (juce::ValueTree&) {};
    const Case cases[] = {
        { "no properties", [] { return juce::ValueTree ("savedParams"); }, none },
        { "scalars of every kind", scalars, none },
        { "binary values", archive, none },
        { "children with binary values of their own", withChildren, none },
        { "a binary value replaced by a number in its place",
          archive,
          [] (juce::ValueTree& tree) { tree.setProperty ("pictures", 0, nullptr); } },
        { "a binary value removed, another property added at the end",
          archive,
          [] (juce::ValueTree& tree) {
              tree.removeProperty ("positions", nullptr);
              tree.setProperty ("pluginVersion", 1, nullptr);
          } },
        { "a scalar replaced by text", scalars, [] (juce::ValueTree& tree) { tree.setProperty ("int", juce::String(), nullptr); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A ValueTree is a handle to shared data, so each side is copied before the change edits
        // it.
        auto expected = c.tree().createCopy();
        auto frozen = FrozenStateTree::freeze (c.tree()).createCopy();
        c.change (expected);
        c.change (frozen);

        // Compared as text, so the order of the attributes counts as well as their values.
        EXPECT_EQ (xmlOf (FrozenStateTree::createXml (frozen)), xmlOf (expected.createXml()));
    }

    EXPECT_EQ (FrozenStateTree::createXml (FrozenStateTree::freeze (juce::ValueTree())), nullptr);
}

TEST (FrozenStateTree, ItsCopiesShareTheBytesAndFreezingAgainKeepsTheSameOnes)
{
    juce::ValueTree tree ("savedParams");
    tree.setProperty ("pictures", bytes ("picture files"), nullptr);
    tree.setProperty ("positions", bytes ("order"), nullptr);

    const auto frozen = FrozenStateTree::freeze (tree);
    const auto* shared = FrozenStateTree::sharedBytes (frozen.getProperty ("pictures"));
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (*shared, bytes ("picture files"));
    EXPECT_EQ (FrozenStateTree::sharedBytes (frozen.createCopy().getProperty ("pictures")), shared);

    // The live tree changes one archive block; the other keeps the bytes frozen before.
    tree.setProperty ("positions", bytes ("another order"), nullptr);
    // The earlier frozen tree is passed in as the source of blocks to reuse. It stays alive here,
    // so a new block cannot take an old one's address and the pointer comparisons hold.
    const auto again = FrozenStateTree::freeze (tree, frozen);
    EXPECT_EQ (FrozenStateTree::sharedBytes (again.getProperty ("pictures")), shared);
    EXPECT_NE (FrozenStateTree::sharedBytes (again.getProperty ("positions")),
               FrozenStateTree::sharedBytes (frozen.getProperty ("positions")));
    EXPECT_EQ (*FrozenStateTree::sharedBytes (again.getProperty ("positions")), bytes ("another order"));

    // An ordinary binary var has no shared block, and the answer is null rather than a pointer to
    // its own bytes.
    EXPECT_EQ (FrozenStateTree::sharedBytes (juce::var (bytes ("plain"))), nullptr);
}
