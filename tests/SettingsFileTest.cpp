/*
 * Exercises SettingsFile on real files in a temporary folder that every test makes and removes
 * again. The tests put raw bytes or a juce::PropertiesFile's output on disk, then ask an instance
 * through getValue or the static read, which needs no instance. An instance keeps what it has
 * read, so the order of writing, closing and asking decides the answer, and the first test walks
 * through that order. The others cover exchange with PropertiesFile, setting and removing in one
 * call, refused encodings and nested XML.
 */
#include <gtest/gtest.h>

#include "model/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

// The settings file any program of the user can write: what is read from it, when it is read
// again, and what a file that may not be read gives.

namespace
{
    // The token goes in unescaped, so a test can place raw bytes inside otherwise well-formed XML;
    // markup characters in it would change the document itself.
    std::string withToken (const std::string& token)
    {
        return R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="userToken" val=")" + token + R"("/></PROPERTIES>)";
    }

    /** Bytes that are no UTF-8, as long as the given text, so that only the content tells them apart. */
    std::string unsafeTextOfTheSizeOf (const std::string& text) { return std::string (text.size(), '\xff'); }

    void write (const juce::File& file, const std::string& text) { file.replaceWithData (text.data(), text.size()); }

    class SettingsFileTest : public ::testing::Test
    {
    protected:
        SettingsFileTest() { folder.createDirectory(); }
        ~SettingsFileTest() override { folder.deleteRecursively(); }

        // createTempFile only picks an unused name, so the constructor has to create the folder.
        // It must stay declared before file, which is initialised from it.
        const juce::File folder = juce::File::createTempFile ("settings");
        const juce::File file = folder.getChildFile ("Volsnap.ini");
        // juce::Time counts months from 0, so this is noon on 1 January 2026. A fixed past time
        // lets two writes look equally old, or shows that a later write took place.
        const juce::Time someTime { 2026, 0, 1, 12, 0 };
    };
} // namespace

TEST_F (SettingsFileTest, ReadsTheFileOnceAndChecksItAgainWhenItChanged)
{
    SettingsFile settings (file);

    struct Step
    {
        const char* name;
        std::function<void()> change;
        const char* expectedToken;
    };

    const auto first = withToken ("first");
    // As long as "first", so both texts have the same size. The steps append characters to make it
    // differ: one space gives one byte more than the first text, two spaces and \xff give three.
    const auto second = withToken ("other");

    const Step steps[] = {
        { "missing", [] {}, "" },
        { "written while closed", [&] { settings.close(); write (file, first); file.setLastModificationTime (someTime); }, "first" },
        // What was read stands while the file may still be read; the owner reopens to take a change.
        { "rewritten, safe", [&] { write (file, second + " "); }, "first" },
        { "reopened", [&] { settings.close(); }, "other" },
        { "rewritten, larger and unsafe", [&] { write (file, second + "  \xff"); }, "" },
        { "unchanged", [] {}, "" },
        { "safe again, reopened", [&] { write (file, first); file.setLastModificationTime (someTime); settings.close(); }, "first" },
        // Same size and time: nothing is read until the owner reopens.
        { "same size and time, other content",
          [&] { write (file, unsafeTextOfTheSizeOf (first)); file.setLastModificationTime (someTime); }, "first" },
        { "closed", [&] { settings.close(); }, "" },
        { "deleted, reopened", [&] { file.deleteFile(); settings.close(); }, "" },
    };

    // The steps share one instance and one file, and each builds on the state the last one left,
    // so they can't be reordered or run alone.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        // Asking is what opens the file again after a close: the "reopened" step only closes, and
        // this call then finds "other".
        EXPECT_EQ (settings.getValue ("userToken"), step.expectedToken);
    }
}

TEST_F (SettingsFileTest, WritesWhatJucePropertiesFilesReadAndReadsWhatTheyWrite)
{
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile written (file, options);
        // Holds all five characters that XML escapes, so both sides must agree on the escaping.
        written.setValue ("userToken", "from JUCE <&\"'>");
        written.setValue ("other", "kept");
        ASSERT_TRUE (written.saveIfNeeded());
    }

    SettingsFile settings (file);
    EXPECT_EQ (settings.getValue ("userToken"), "from JUCE <&\"'>");
    EXPECT_TRUE (settings.setValue ("userToken", "ours"));

    juce::PropertiesFile::Options options;
    // Made only after setValue, because PropertiesFile loads the file in its constructor.
    const juce::PropertiesFile readBack (file, options);
    EXPECT_EQ (readBack.getValue ("userToken"), "ours");
    EXPECT_EQ (readBack.getValue ("other"), "kept");
}

TEST_F (SettingsFileTest, SetsAndRemovesValuesInOneWriteAndLeavesTheOthers)
{
    write (file, R"(<PROPERTIES><VALUE name="userToken" val="plain"/><VALUE name="other" val="kept"/></PROPERTIES>)");
    SettingsFile settings (file);

    juce::StringPairArray toSet (false);
    toSet.set ("userTokenInStore", "marker");
    // The second argument lists the keys to remove; "other" is in neither argument and has to
    // survive.
    ASSERT_TRUE (settings.setValues (toSet, { "userToken" }));

    const auto onDisk = SettingsFile::read (file);
    ASSERT_TRUE (onDisk.has_value());
    EXPECT_FALSE (onDisk->containsKey ("userToken"));
    EXPECT_EQ ((*onDisk)["userTokenInStore"], "marker");
    EXPECT_EQ ((*onDisk)["other"], "kept");
    EXPECT_EQ (settings.getValues(), *onDisk);

    // Nothing changed: no write, so that no watcher hears of one.
    file.setLastModificationTime (someTime);
    // The marker is already set and userToken already gone, so the same call has nothing to
    // change. A write would replace someTime with the current time.
    ASSERT_TRUE (settings.setValues (toSet, { "userToken" }));
    EXPECT_EQ (file.getLastModificationTime(), someTime);
}

TEST_F (SettingsFileTest, AFileThatMayNotBeReadHoldsNothingAndAWriteReplacesIt)
{
    // Two bytes that carry the bits of 0x3C, the code of '<', which UTF-8 allows only as a single
    // byte.
    const std::string overlongLessThan = "\xc0\xbc";

    struct Case
    {
        const char* name;
        std::string text;
    };

    // The last two cases sit just outside the valid ranges: ED A0 80 would be U+D800, the first
    // surrogate, and F4 90 80 80 would be U+110000, one past the last code point.
    for (const auto& check : { Case { "not UTF-8", withToken ("\xff") },
                               Case { "an overlong '<' starting a processing instruction in an element",
                                      R"(<?xml version="1.0"?><PROPERTIES><VALUE name="userToken" val="t">x)" + overlongLessThan + "?pi?>x</VALUE></PROPERTIES>" },
                               Case { "overlong markup nested deeper than allowed",
                                      "<PROPERTIES>" + [&] { std::string levels; for (int i = 0; i < 100000; ++i) levels += overlongLessThan + "a>"; return levels; }() },
                               Case { "a surrogate half", withToken ("\xed\xa0\x80") },
                               Case { "beyond U+10FFFF", withToken ("\xf4\x90\x80\x80") } })
    {
        SCOPED_TRACE (check.name);
        write (file, check.text);

        SettingsFile settings (file);
        EXPECT_EQ (settings.getValue ("userToken"), "");
        // No value at all, which tells a refused file from one that was read and is empty.
        EXPECT_FALSE (SettingsFile::read (file).has_value());

        EXPECT_TRUE (settings.setValue ("userToken", "new"));
        EXPECT_EQ ((*SettingsFile::read (file))["userToken"], "new");
    }
}

TEST_F (SettingsFileTest, FourByteCharactersAreText)
{
    // U+1F3B5, a valid four-byte sequence: the counterpart to the refused one beyond U+10FFFF.
    write (file, withToken ("\xf0\x9f\x8e\xb5"));
    EXPECT_EQ (SettingsFile (file).getValue ("userToken"), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"));
}

TEST_F (SettingsFileTest, AValueKeptAsXmlIsReadWhateverItNests)
{
    // PropertiesFile's form for a value that is itself XML; an element nested behind text
    // made JUCE's single-line writer hand a null pointer to strlen.
    write (file, R"(<PROPERTIES><VALUE name="userToken" val="t"/><VALUE name="other"><a x="1">text<b><c/></b></a></VALUE></PROPERTIES>)");

    SettingsFile settings (file);
    EXPECT_EQ (settings.getValue ("userToken"), "t");
    // The value comes back as XML text, so it is parsed again to see that c is still inside b.
    EXPECT_EQ (juce::parseXML (settings.getValue ("other"))->getChildByName ("b")->getNumChildElements(), 1);
}
