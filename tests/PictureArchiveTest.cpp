/*
 * Pins the byte layout of the two blocks a picture archive consists of, the gallery order and the
 * table of texts by id, and what can still be read from a damaged one. Small helpers build blocks
 * byte by byte and hold them against the encoder's output or feed them to the decoder. In between,
 * the choice of entries under a size limit is checked against the size the encoder really
 * produces. The damaged blocks are parameter tables, so each case runs and is reported as a test
 * of its own.
 */
#include <gtest/gtest.h>

#include "sync/PictureArchive.h"

#include <map>
#include <string>
#include <vector>

namespace
{
    // Takes one byte from each int, so values belong in 0 to 255; 0x1c3 would be stored as 0xc3.
    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        for (auto value : values)
            block.append (&value, 1); // little-endian: the low byte comes first

        return block;
    }

    // The size is passed along because the blocks contain zero bytes, at which a plain C string
    // would end.
    juce::MemoryBlock text (const std::string& raw) { return { raw.data(), raw.size() }; }

    // Builds a string number by number, so zero bytes and bytes that are not valid UTF-8 can stand
    // anywhere in it.
    std::string raw (std::initializer_list<int> values)
    {
        std::string result;

        for (auto value : values)
            result += static_cast<char> (value);

        return result;
    }
} // namespace

TEST (PictureArchive, OrderIsLengthPrefixedIdsInGalleryOrder)
{
    // Each id is a four-byte length followed by its bytes: 1 and 0x62 for "b", then 1 and 0x61 for
    // "a". The ids stay as given and are not sorted.
    EXPECT_EQ (PictureArchive::encodeOrder ({ "b", "a" }),
               bytes ({ 0x01, 0x00, 0x00, 0x00, 0x62, 0x01, 0x00, 0x00, 0x00, 0x61 }));
    EXPECT_EQ (PictureArchive::encodeOrder ({}).getSize(), 0u);
}

TEST (PictureArchive, LengthsCountUtf8Bytes)
{
    // One character of two bytes, so a length counted in characters would give 1 instead of 2.
    const auto encoded = PictureArchive::encodeOrder ({ juce::String::fromUTF8 ("\xc3\xa9") });

    EXPECT_EQ (encoded, bytes ({ 0x02, 0x00, 0x00, 0x00, 0xc3, 0xa9 }));
}

TEST (PictureArchive, TableIsZeroTerminatedPairsInIdOrder)
{
    // Entered out of order on purpose; the block must come out as a, b, c.
    const PictureArchive::TextTable table { { "b", "YZ" }, { "a", "X" }, { "c", "" } };

    // The 12 is needed because the literal holds zero bytes: 4 for a with X, 5 for b with YZ and 3
    // for c, whose empty value still gets its terminator.
    EXPECT_EQ (PictureArchive::encodeTable (table), text (std::string ("a\0X\0b\0YZ\0c\0\0", 12)));
    EXPECT_EQ (PictureArchive::encodeTable ({}).getSize(), 0u);
}

TEST (PictureArchive, FittingKeepsTheFirstPicturesOfTheGalleryThatFit)
{
    const PictureArchive::TextTable table { { "a", "1111" }, { "b", "22" }, { "c", "333333" }, { "d", "4" } };
    // The order decides who gets room first: c, a, b, and then d, which it does not name. An entry
    // that does not fit is passed over and the next is still tried. With 15 bytes, c takes 9, a
    // would make 16 and is skipped, b makes 14, and d would make 18. With 20, c and a take 16, b
    // would make 21, and d fills it exactly.
    const juce::StringArray order { "c", "a", "b" }; // "d" is in no order

    struct Case
    {
        juce::int64 maximumBytes;
        // Listed in id order, the order in which the resulting table is walked, not the order in
        // which entries were chosen.
        std::vector<const char*> kept;
    };

    // Each entry takes its id, its value and two zero bytes: a 7, b 5, c 9, d 4.
    for (const auto& check : { Case { 0, {} },
                               Case { 8, { "a" } },
                               Case { 9, { "c" } },
                               Case { 15, { "b", "c" } },
                               Case { 19, { "a", "c" } },
                               Case { 20, { "a", "c", "d" } },
                               Case { 21, { "a", "b", "c" } },
                               Case { 25, { "a", "b", "c", "d" } } })
    {
        const auto kept = PictureArchive::fitting (table, order, check.maximumBytes);
        std::vector<std::string> ids;

        for (const auto& [id, value] : kept)
        {
            ids.push_back (id.toStdString());
            EXPECT_EQ (value, table.at (id));
        }

        EXPECT_EQ (ids, std::vector<std::string> (check.kept.begin(), check.kept.end())) << check.maximumBytes;
        // Measured on the real encoding, so the size counted per entry has to change together with
        // the table's layout.
        EXPECT_LE (static_cast<juce::int64> (PictureArchive::encodeTable (kept).getSize()), check.maximumBytes);
    }
}

TEST (PictureArchive, EncodedBlocksDecodeToTheSameContent)
{
    // The empty id is a record of length 0 and must survive the round trip, as must the id whose
    // first character takes three bytes.
    const juce::StringArray order { "p2", juce::String::fromUTF8 ("\xe2\x82\xac-1"), "", "p1" };
    // The line break in a value is ordinary content, since only zero bytes separate the fields.
    const PictureArchive::TextTable table { { "p1", "aGVsbG8=" }, { juce::String::fromUTF8 ("\xe2\x82\xac"), "line\none" } };

    EXPECT_EQ (PictureArchive::decodeOrder (PictureArchive::encodeOrder (order)), order);
    EXPECT_EQ (PictureArchive::decodeTable (PictureArchive::encodeTable (table)), table);
}

// Cases hold standard types only: JUCE's leak detector would count objects that
// GoogleTest keeps until the process ends.
struct DamagedOrderCase
{
    const char* name;
    std::string block;
    std::vector<std::string> expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the struct's raw bytes.
void PrintTo (const DamagedOrderCase& testCase, std::ostream* out) { *out << testCase.name; }

class PictureArchiveDamagedOrder : public testing::TestWithParam<DamagedOrderCase>
{
};

TEST_P (PictureArchiveDamagedOrder, KeepsWhatCanBeRead)
{
    juce::StringArray expected;

    for (const auto& id : GetParam().expected)
        expected.add (juce::String::fromUTF8 (id.c_str()));

    EXPECT_EQ (PictureArchive::decodeOrder (text (GetParam().block)), expected);
}

// A length that cannot be met ends the reading, but what came before stays: e8 03 00 00 is 1000
// with three bytes left, and four ff bytes are -1 as a signed number. An id with unusable content
// is skipped by its length instead, so the "a" behind it is still found. The bytes c1 a9 are an
// overlong spelling of "i", which UTF-8 forbids.
INSTANTIATE_TEST_SUITE_P (
    PictureArchive,
    PictureArchiveDamagedOrder,
    testing::Values (
        DamagedOrderCase { "Empty", "", {} },
        DamagedOrderCase { "LengthRunsPastTheEnd", raw ({ 0x01, 0, 0, 0, 'a', 0xe8, 0x03, 0, 0, 'x', 'y', 'z' }), { "a" } },
        DamagedOrderCase { "NegativeLength", raw ({ 0x01, 0, 0, 0, 'a', 0xff, 0xff, 0xff, 0xff, 'b' }), { "a" } },
        DamagedOrderCase { "TrailingBytesShorterThanALength", raw ({ 0x01, 0, 0, 0, 'a', 0x01, 0 }), { "a" } },
        DamagedOrderCase { "ZeroLength", raw ({ 0, 0, 0, 0, 0x01, 0, 0, 0, 'a' }), { "", "a" } },
        DamagedOrderCase { "InvalidUtf8IdIsLeftOut", raw ({ 0x01, 0, 0, 0, 0xff, 0x01, 0, 0, 0, 'a' }), { "a" } },
        DamagedOrderCase { "OverlongUtf8IdIsLeftOut", raw ({ 0x02, 0, 0, 0, 0xc1, 0xa9, 0x01, 0, 0, 0, 'a' }), { "a" } },
        DamagedOrderCase { "IdWithAZeroByteIsLeftOut", raw ({ 0x03, 0, 0, 0, 'b', 0, 'c', 0x01, 0, 0, 0, 'a' }), { "a" } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct DamagedTableCase
{
    const char* name;
    std::string block;
    std::map<std::string, std::string> expected;
};

void PrintTo (const DamagedTableCase& testCase, std::ostream* out) { *out << testCase.name; }

class PictureArchiveDamagedTable : public testing::TestWithParam<DamagedTableCase>
{
};

TEST_P (PictureArchiveDamagedTable, KeepsWhatCanBeRead)
{
    PictureArchive::TextTable expected;

    for (const auto& [id, value] : GetParam().expected)
        expected[juce::String::fromUTF8 (id.c_str())] = juce::String::fromUTF8 (value.c_str());

    EXPECT_EQ (PictureArchive::decodeTable (text (GetParam().block)), expected);
}

// The explicit lengths leave out the zero that ends each literal, which matters where a terminator
// is meant to be absent: 7 bytes end right after Y, and 5 right after the id b, which then gets an
// empty value. In the last case the value of a is not UTF-8, so the whole pair goes, and reading
// continues at b.
INSTANTIATE_TEST_SUITE_P (
    PictureArchive,
    PictureArchiveDamagedTable,
    testing::Values (
        DamagedTableCase { "Empty", "", {} },
        DamagedTableCase { "LastValueWithoutTerminator", std::string ("a\0X\0b\0Y", 7), { { "a", "X" }, { "b", "Y" } } },
        DamagedTableCase { "IdWithoutValue", std::string ("a\0X\0b", 5), { { "a", "X" }, { "b", "" } } },
        DamagedTableCase { "LaterPairReplacesEarlier", std::string ("a\0X\0a\0Y\0", 8), { { "a", "Y" } } },
        DamagedTableCase { "InvalidUtf8PairIsLeftOut", std::string ("a\0\xff\xfe\0b\0Y\0", 9), { { "b", "Y" } } }),
    [] (const auto& info) { return std::string (info.param.name); });
