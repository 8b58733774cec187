/*
 * Feeds date strings to readInsertedAt and compares the calendar fields of the time that comes
 * back. Each row of the table becomes one test. A row whose year is 0 stands for text that does
 * not fit the form, and there the result must be the epoch itself.
 */
#include <gtest/gtest.h>

#include "net/InsertedAt.h"

namespace
{
    struct InsertedAtCase
    {
        const char* name;
        const char* text;
        // Local wall-clock fields; a year of 0 means the start of the epoch.
        int year, month, day, hours, minutes, seconds;
    };

    // GoogleTest finds this by argument-dependent lookup and prints the case's name when a test
    // fails, not the bytes of the struct.
    void PrintTo (const InsertedAtCase& testCase, std::ostream* out) { *out << testCase.name; }

    class InsertedAt : public ::testing::TestWithParam<InsertedAtCase>
    {
    };
}

TEST_P (InsertedAt, ReadsTheSixFieldsAsLocalTime)
{
    const auto& expected = GetParam();
    const auto time = readInsertedAt (expected.text);

    if (expected.year == 0)
    {
        // The other fields of such a row are not compared, since the local reading of time 0
        // depends on the machine's time zone.
        EXPECT_EQ (time.toMilliseconds(), 0);
        return;
    }

    EXPECT_EQ (time.getYear(), expected.year);
    // Months count from 0 here, so March reads as 2 and needs the 1 added to match the 3 in the
    // table.
    EXPECT_EQ (time.getMonth() + 1, expected.month);
    EXPECT_EQ (time.getDayOfMonth(), expected.day);
    EXPECT_EQ (time.getHours(), expected.hours);
    EXPECT_EQ (time.getMinutes(), expected.minutes);
    EXPECT_EQ (time.getSeconds(), expected.seconds);
    EXPECT_EQ (time.getMilliseconds(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    InsertedAt,
    ::testing::Values (
        // Fractions and the zone letter or offset are not read: the time is the written wall-clock time.
        InsertedAtCase { "ServiceForm", "2024-03-05T14:07:09.000Z", 2024, 3, 5, 14, 7, 9 },
        InsertedAtCase { "WithOffset", "2024-03-05T14:07:09+02:00", 2024, 3, 5, 14, 7, 9 },
        InsertedAtCase { "Midnight", "2024-12-31T00:05:00", 2024, 12, 31, 0, 5, 0 },
        InsertedAtCase { "SingleDigits", "2024-3-5T4:7:9", 2024, 3, 5, 4, 7, 9 },
        InsertedAtCase { "DateOnly", "2024-03-05", 0, 0, 0, 0, 0, 0 },
        InsertedAtCase { "NoSeparators", "20240305T140709", 0, 0, 0, 0, 0, 0 },
        InsertedAtCase { "Empty", "", 0, 0, 0, 0, 0, 0 },
        InsertedAtCase { "NotADate", "yesterday", 0, 0, 0, 0, 0, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });
