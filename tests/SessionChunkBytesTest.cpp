/*
 * Turns fixed and random trees into chunks by JUCE's XML and by SessionChunkWriter and compares
 * the bytes, then reads both chunks back through either reader and compares the trees. A table of
 * hand-written XML sets out what PlainChunkReader takes in one pass, what is accepted without it
 * and what is refused. The last test compares the binary text of MemoryBlockText with JUCE's and
 * decodes it again. The random sources have fixed seeds, so a failing case comes back on the next
 * run.
 */
#include <gtest/gtest.h>

#include "helpers/SameTree.h"
#include "helpers/StateChunk.h"
#include "net/InputLimits.h"
#include "plugin/FrozenStateTree.h"
#include "plugin/MemoryBlockText.h"
#include "plugin/PlainChunkReader.h"
#include "plugin/SessionChunk.h"
#include "plugin/SessionChunkWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The session chunk our writer and reader make and take, held against JUCE's own: the same
// bytes for the same tree, the same tree for the same bytes, whichever wrote them.

namespace
{
    // The root tag of the trees built here and the one our readers are told to expect. The table
    // below shows that its case does not matter but another name is refused.
    const juce::Identifier type { "savedParams" };

    /** What JUCE's processor writes for the tree (AudioProcessor::copyXmlToBinary is static). */
    juce::MemoryBlock juceChunk (const juce::ValueTree& tree)
    {
        juce::MemoryBlock chunk;

        // A tree that gives no XML leaves the chunk empty.
        if (auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

        return chunk;
    }

    // Starts from an empty block; writing into a block that already holds data is checked apart,
    // in the writer's test.
    juce::MemoryBlock ourChunk (const juce::ValueTree& tree)
    {
        juce::MemoryBlock chunk;
        SessionChunkWriter::write (tree, chunk);
        return chunk;
    }

    /** What JUCE's processor reads from the chunk, with no check of ours before it. */
    juce::ValueTree juceRead (const juce::MemoryBlock& chunk)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
        // An invalid tree stands for a refusal, the same sign ourRead() gives, so the two results
        // can be compared directly.
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::ValueTree ourRead (const juce::MemoryBlock& chunk)
    {
        return SessionChunk::read (chunk.getData(), static_cast<int> (chunk.getSize()), type);
    }

    /** Whether the one-pass reader took the chunk itself rather than leaving it to JUCE's. */
    bool takenInOnePass (const juce::MemoryBlock& chunk)
    {
        // PlainChunkReader works on the bare XML text, so the text is first taken out of the
        // chunk. It stays in a local because the reader is handed a pointer into it. An empty
        // optional means the one-pass reader did not take it.
        const auto text = StateChunk::xmlText (chunk);
        return PlainChunkReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), type).has_value();
    }

    juce::MemoryBlock randomBytes (juce::Random& random, size_t size)
    {
        juce::MemoryBlock block (size);

        // nextInt (256) gives 0 to 255, so each byte value can come up, zero included; a size of 0
        // gives an empty block.
        for (size_t i = 0; i < size; ++i)
            block[i] = static_cast<char> (random.nextInt (256));

        return block;
    }

    /** Every character JUCE writes as it stands, every one it escapes, and beyond ASCII. */
    juce::String everyKindOfCharacter()
    {
        juce::String text;

        // Starts at 1, because a zero character ends a JUCE string.
        for (juce::juce_wchar c = 1; c < 0x80; ++c)
            text += juce::String::charToString (c);

        // Among these are the edges of UTF-8's lengths: 0x7ff is the last character of two bytes,
        // 0x800 the first of three, 0x10000 the first of four and 0x10ffff the last code point of
        // all.
        for (const juce::juce_wchar c : { 0x80, 0xa0, 0xe9, 0x7ff, 0x800, 0x4e2d, 0xfeff, 0xfffd, 0x10000, 0x1f600, 0x10ffff })
            text += juce::String::charToString (c);

        // Text that already looks like markup has to come back as it was: the "&" of "&amp;" must
        // be escaped again and not taken for an entity.
        return text + "&amp; &#10; \"quoted\" 'single' <tag/> \r\n\t end";
    }

    /** A string of random characters from the whole range (no surrogate halves, which JUCE's
        Strings cannot hold as characters). */
    juce::String randomText (juce::Random& random)
    {
        juce::String text;

        // Runs as often as the number drawn, 0 to 39: a draw of 3 gives rounds with i at 2, 1 and
        // 0, and a draw of 0 gives an empty text.
        for (int i = random.nextInt (40); --i >= 0;)
        {
            // Picks one of three ranges with equal chance, so that ASCII, with the characters XML
            // escapes, is not drowned by the far larger rest. The ranges are 1 to 0x7f, 0x80 to
            // 0xd7ff and 0xe000 to 0x10ffff, which leaves out zero and the surrogates between the
            // last two.
            const auto range = random.nextInt (3);
            auto c = static_cast<juce::juce_wchar> (range == 0   ? 1 + random.nextInt (0x7f)
                                                    : range == 1 ? 0x80 + random.nextInt (0xd800 - 0x80)
                                                                 : 0xe000 + random.nextInt (0x110000 - 0xe000));
            text += juce::String::charToString (c);
        }

        return text;
    }

    // Makes up to 19 properties without children. The names come from p0 to p29, so one can be
    // drawn twice; the later value then replaces the earlier, and its type may change with it.
    juce::ValueTree randomTree (juce::Random& random)
    {
        juce::ValueTree tree (type);

        for (int i = random.nextInt (20); --i >= 0;)
        {
            const juce::Identifier name ("p" + juce::String (random.nextInt (30)));

            switch (random.nextInt (6))
            {
                case 0: tree.setProperty (name, random.nextInt(), nullptr); break;
                case 1: tree.setProperty (name, random.nextInt64(), nullptr); break;
                // Spreads the doubles from -500000 up to 500000, so both signs and long fractions
                // are written.
                case 2: tree.setProperty (name, random.nextDouble() * 1.0e6 - 5.0e5, nullptr); break;
                case 3: tree.setProperty (name, random.nextBool(), nullptr); break;
                case 4: tree.setProperty (name, randomText (random), nullptr); break;
                // The sizes run from 0 to 49, so empty binary values come up as well.
                default: tree.setProperty (name, randomBytes (random, static_cast<size_t> (random.nextInt (50))), nullptr); break;
            }
        }

        return tree;
    }

    struct TreeCase
    {
        const char* name;
        // A function rather than a tree, so each tree is built when the test reaches its case. The
        // random cases draw from the test's random source at that moment.
        std::function<juce::ValueTree()> tree;
    };

    // Passes the tree by reference to be filled, so a case lists its properties alone and the root
    // tag is set in one place.
    juce::ValueTree with (std::function<void (juce::ValueTree&)> fill)
    {
        juce::ValueTree tree (type);
        fill (tree);
        return tree;
    }

    std::vector<TreeCase> treeCases()
    {
        // A seed of its own, so both tests that call this get the same large archive.
        juce::Random random (36);
        // 3 MB divides evenly into groups of three bytes; the two bytes more leave an incomplete
        // group at the end of a large value.
        const auto largeArchive = randomBytes (random, 3 * 1024 * 1024 + 2);

        return {
            { "no property", [] { return juce::ValueTree (type); } },
            { "the session's own", [] { return with ([] (auto& t) {
                                            t.setProperty ("selectedProjectId", "p-1", nullptr);
                                            t.setProperty ("selectedTrackId", "t-1", nullptr);
                                            t.setProperty ("imageIndex", 3, nullptr);
                                            t.setProperty ("width", 850, nullptr);
                                            // The length is passed because the data holds zero
                                            // bytes, at which a plain string would end.
                                            t.setProperty ("positions", juce::MemoryBlock ("\1\0\0\0b", 5), nullptr);
                                            t.setProperty ("pluginVersion", 1, nullptr);
                                        }); } },
            { "every scalar a var holds", [] { return with ([] (auto& t) {
                                                   // The lowest int, written as a subtraction because
                                                   // 2147483648 does not fit an int and the literal
                                                   // would have a wider type.
                                                   t.setProperty ("int", -2147483647 - 1, nullptr);
                                                   t.setProperty ("int64", juce::int64 (-9223372036854775807LL), nullptr);
                                                   t.setProperty ("double", 0.1, nullptr);
                                                   t.setProperty ("tiny", 1.0e-300, nullptr);
                                                   t.setProperty ("true", true, nullptr);
                                                   t.setProperty ("false", false, nullptr);
                                                   t.setProperty ("void", juce::var(), nullptr);
                                                   t.setProperty ("empty", juce::String(), nullptr);
                                               }); } },
            { "texts of every kind of character", [] { return with ([] (auto& t) {
                                                           t.setProperty ("text", everyKindOfCharacter(), nullptr);
                                                           t.setProperty ("newlines", "a\nb\r\nc\rd", nullptr);
                                                           t.setProperty ("quotes", "\"'\"'", nullptr);
                                                       }); } },
            { "binary of every length round a group", [] { return with ([] (auto& t) {
                                                               // Seeded inside the function, so the tree is the
                                                               // same each time it is built. The sizes 0 to 7 go
                                                               // through each remainder of a group of three bytes
                                                               // at least twice.
                                                               juce::Random r (7);
                                                               for (int size = 0; size <= 7; ++size)
                                                                   t.setProperty ("b" + juce::String (size), randomBytes (r, static_cast<size_t> (size)), nullptr);
                                                           }); } },
            { "a large archive", [largeArchive] { return with ([&] (auto& t) {
                                                      t.setProperty ("selectedTrackId", "t", nullptr);
                                                      t.setProperty ("pictures", largeArchive, nullptr);
                                                  }); } },
            { "a text property named as binary data's attribute", [] { return with ([] (auto& t) {
                                                                           // JUCE writes a binary property under its name with
                                                                           // "base64:" before it, so these two properties come
                                                                           // to the same attribute name and the writer has to
                                                                           // settle the clash as JUCE does.
                                                                           t.setProperty ("base64:x", "text", nullptr);
                                                                           t.setProperty ("x", juce::MemoryBlock ("ab", 2), nullptr);
                                                                       }); } },
            { "children", [] { return with ([] (auto& t) {
                                   t.setProperty ("a", 1, nullptr);
                                   // A child with a binary value and an empty grandchild check
                                   // nesting. An element with children is also what the one-pass
                                   // reader leaves alone.
                                   juce::ValueTree child ("CHILD");
                                   child.setProperty ("blob", juce::MemoryBlock ("xyz", 3), nullptr);
                                   child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
                                   t.appendChild (child, nullptr);
                               }); } },
        };
    }
}

TEST (SessionChunkBytes, OurWriterWritesJucesBytesForEveryTree)
{
    juce::Random random (3600);
    auto cases = treeCases();

    // Holds the random source by reference, so it must outlive the cases; the trees are drawn one
    // after the other in the loop below.
    for (int i = 0; i < 200; ++i)
        cases.push_back ({ "random", [&random] { return randomTree (random); } });

    for (const auto& check : cases)
    {
        // Called once and kept, because a random case draws a different tree at each call and the
        // comparisons need the same one.
        const auto tree = check.tree();
        const auto expected = juceChunk (tree);

        // Compared with == inside EXPECT_TRUE, so a failure shows the case and the first 300
        // characters of the XML instead of raw blocks.
        EXPECT_TRUE (ourChunk (tree) == expected) << check.name << ": " << StateChunk::xmlText (expected).substring (0, 300);
        // A frozen copy of the tree has to give the same bytes as the live one.
        EXPECT_TRUE (ourChunk (FrozenStateTree::freeze (tree)) == expected) << check.name << ", frozen";

        // A block that held a larger chunk before holds exactly the new one.
        juce::MemoryBlock reused (expected.getSize() * 2 + 100, true);
        SessionChunkWriter::write (tree, reused);
        EXPECT_TRUE (reused == expected) << check.name << ", into a used block";
    }
}

TEST (SessionChunkBytes, OurReaderGivesJucesTreeForJucesBytesAndOurs)
{
    // Another seed than the writer's test, so the random trees here are different ones.
    juce::Random random (3601);
    auto cases = treeCases();

    for (int i = 0; i < 200; ++i)
        cases.push_back ({ "random", [&random] { return randomTree (random); } });

    for (const auto& check : cases)
    {
        const auto tree = check.tree();
        const auto jucesBytes = juceChunk (tree);
        const auto ours = ourChunk (tree);
        // The expected tree is JUCE's reading of its own bytes and not the tree written, because
        // XML does not keep the types: an int of 3 comes back as the text "3".
        const auto expected = juceRead (jucesBytes);

        // Without this, two refusals would count as the same tree and the checks below would pass
        // with nothing read.
        ASSERT_TRUE (expected.isValid()) << check.name;
        EXPECT_TRUE (isSameTree (ourRead (jucesBytes), expected)) << check.name << ", JUCE's bytes";
        EXPECT_TRUE (isSameTree (ourRead (ours), expected)) << check.name << ", our bytes";
        EXPECT_TRUE (isSameTree (juceRead (ours), expected)) << check.name << ", our bytes through JUCE's reader";

        // Every chunk either writer makes of an element without children is read in one pass.
        const bool hasChildren = tree.getNumChildren() > 0;
        // Checks both directions: a tree without children has to be taken in one pass, and one
        // with children has to be left.
        EXPECT_EQ (takenInOnePass (ours), ! hasChildren) << check.name;
    }
}

TEST (SessionChunkBytes, OurReaderTakesWhatJucesReaderTakesAndRefusesTheRest)
{
    // The two flags give three outcomes: taken in one pass, accepted though the one-pass reader
    // leaves it, and refused. No case is taken in one pass and yet refused.
    struct Case
    {
        const char* name;
        // Held as bytes, since some cases are not valid UTF-8.
        std::string xml;
        bool inOnePass;
        bool accepted;
    };

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    // A binary value is its byte count, a dot and six bits to a character. "3.gAPZ" fits: 3 bytes
    // are 24 bits, which is 4 characters. With the same four characters a count of 4 would need 6
    // and a count of 2 would need 3, so both are refused. The count may have leading zeros up to
    // ten digits; eleven are refused even when the value is 3.
    const std::vector<Case> cases = {
        { "JUCE's own form", declaration + "<savedParams a=\"1\" base64:b=\"3.gAPZ\"/>", true, true },
        { "no declaration", "<savedParams a=\"1\"/>", true, true },
        { "single quotes", "<savedParams a='x\"y' base64:b='3.gAPZ'/>", true, true },
        { "white space everywhere", " \r\n\t<savedParams\n a \t= \"1\"\r\nb='2' />\n", true, true },
        { "no space between attributes", "<savedParams a=\"1\"b=\"2\"/>", true, true },
        { "comments and instructions first", "<!-- c --><?pi x?>" + declaration + "<!--?>--><savedParams a=\"1\"/>", true, true },
        { "every entity", "<savedParams a=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;&#xe9;&#233;&#0;&#x1F600;&#1114111;\"/>", true, true },
        { "a reference beyond Unicode", "<savedParams a=\"&#xFFFFFFF;&#xD800;\"/>", true, true },
        { "text behind the element", "<savedParams a=\"1\"/> trailing \xc3\xa9 <x>", true, true },
        { "another case of the tag", "<SAVEDPARAMS a=\"1\"/>", true, true },
        { "non-ASCII text", "<savedParams a=\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\"/>", true, true },
        { "an empty binary value", "<savedParams base64:b=\"0.\"/>", true, true },
        { "binary with leading zeros in its count", "<savedParams base64:b=\"0000000003.gAPZ\"/>", true, true },
        { "binary with characters outside JUCE's alphabet", "<savedParams base64:b=\"3.g,P-\"/>", true, true },
        { "children", "<savedParams a=\"1\"><c b=\"2\"/></savedParams>", false, true },
        { "an empty element written open", "<savedParams a=\"1\"></savedParams>", false, true },
        { "an entity in binary data", "<savedParams base64:b=\"3&#46;gAPZ\"/>", false, true },
        { "binary data with a character JUCE skips", "<savedParams base64:b=\"1.g&amp;A\"/>", false, false },
        { "an unknown entity", "<savedParams a=\"&x;\"/>", false, false },
        { "an entity in capitals", "<savedParams a=\"&AMP;\"/>", false, false },
        { "a reference of eight digits", "<savedParams a=\"&#12345678;\"/>", false, false },
        { "a document type", "<!DOCTYPE savedParams><savedParams a=\"1\"/>", false, false },
        { "an unterminated comment", "<!-- <savedParams a=\"1\"/>", false, false },
        { "a '<' in a value", "<savedParams a=\"<\"/>", false, false },
        { "a name twice", "<savedParams a=\"1\" a=\"2\"/>", false, false },
        { "a name beside its binary spelling", "<savedParams a=\"1\" base64:a=\"0.\"/>", false, false },
        { "a binary name alone (a property without a name to JUCE)", "<savedParams base64:=\"0.\"/>", false, true },
        { "binary shorter than its count", "<savedParams base64:b=\"4.gAPZ\"/>", false, false },
        { "binary longer than its count", "<savedParams base64:b=\"2.gAPZ\"/>", false, false },
        { "binary without a count", "<savedParams base64:b=\".gAPZ\"/>", false, false },
        { "binary of a negative count", "<savedParams base64:b=\"-3.gAPZ\"/>", false, false },
        { "binary beyond the archive's bound", "<savedParams base64:b=\"201326593.gAPZ\"/>", false, false },
        { "binary of eleven digits", "<savedParams base64:b=\"00000000003.gAPZ\"/>", false, false },
        { "a value without quotes", "<savedParams a=1/>", false, false },
        { "another element", "<other a=\"1\"/>", false, false },
        { "an overlong '<'", "<savedParams a=\"\xc0\xbc\"/>", false, false },
        { "a surrogate half", "<savedParams a=\"\xed\xa0\x80\"/>", false, false },
        { "invalid UTF-8 behind the element", "<savedParams a=\"1\"/>\xff>", false, false },
        { "invalid UTF-8 in a comment", "<!--\xff--><savedParams a=\"1\"/>", false, false },
        { "a vertical tab", "<savedParams\va=\"1\"/>", false, false },
        { "cut short", "<savedParams a=\"1\"", false, false },
    };

    for (const auto& check : cases)
    {
        const auto chunk = StateChunk::fromBytes (check.xml);
        const auto read = ourRead (chunk);

        EXPECT_EQ (read.isValid(), check.accepted) << check.name;
        // Compares with the path through JUCE for refused input too, where both have to give an
        // invalid tree. This keeps the one-pass reader a shortcut that does not change the result.
        EXPECT_TRUE (isSameTree (read, SessionChunk::readThroughJuce (chunk.getData(), static_cast<int> (chunk.getSize()), type))) << check.name;
        // Goes to the one-pass reader directly with the raw bytes and their count, since ourRead()
        // does not tell which path gave its tree.
        EXPECT_EQ (PlainChunkReader::read (check.xml.data(), check.xml.size(), type).has_value(), check.inOnePass) << check.name;

        // JUCE's reader without our checks is compared just for accepted chunks; for the refused
        // ones the test claims nothing about what it would give.
        if (check.accepted)
        {
            EXPECT_TRUE (isSameTree (read, juceRead (chunk))) << check.name;
        }
    }

    // A count of 201326592 is the archive's bound (192 MB); one more is refused above.
    EXPECT_EQ (InputLimits::maximumArchiveBytes, 201326592);
}

TEST (SessionChunkBytes, MemoryBlockTextIsJucesForEveryLength)
{
    juce::Random random (3602);

    // The lengths 0 to 99 cover the empty block and each remainder of a group of three bytes many
    // times.
    for (size_t size = 0; size < 100; ++size)
    {
        const auto bytes = randomBytes (random, size);
        const auto jucesText = bytes.toBase64Encoding();
        // JUCE puts the byte count and a dot before the data. The first dot is the one that
        // counts, because JUCE's alphabet has a dot of its own that can occur in the data.
        const auto characters = jucesText.fromFirstOccurrenceOf (".", false, false);

        // Filled with '?', which is not in JUCE's alphabet, so a place that encode() leaves
        // unwritten, or a length counted too large, shows in the comparison.
        std::string ours (MemoryBlockText::charactersFor (size), '?');
        MemoryBlockText::encode (bytes.getData(), size, ours.data());
        EXPECT_EQ (juce::String (ours), characters) << size;

        // The block has its final size beforehand, since decode() is given the byte count and the
        // characters carry none.
        juce::MemoryBlock decoded (size);
        EXPECT_TRUE (MemoryBlockText::decode (ours.data(), decoded.getData(), size)) << size;
        EXPECT_TRUE (decoded == bytes) << size;
    }
}
