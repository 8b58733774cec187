#include <gtest/gtest.h>

#include "model/SettingsFolderFile.h"

// The settings folder's files as the plug-in opens them, on each platform (the Windows unit
// tests run these under Wine): what a plain file, a missing one and a folder in a file's place
// give to a read, a lock and a write. Links and FIFOs, which only Linux lets a test make
// cheaply, are tried through the real processor in HostileSettingsFolderTest.

namespace
{
    using Status = SettingsFolderFile::Status;
    using Purpose = SettingsFolderFile::Purpose;

    juce::MemoryBlock bytesOf (const char* text) { return { text, std::strlen (text) }; }

    class SettingsFolderFileTest : public ::testing::Test
    {
    protected:
        SettingsFolderFileTest() { folder.createDirectory(); }
        ~SettingsFolderFileTest() override { folder.deleteRecursively(); }

        /** What the folder holds besides the file: a write leaves no temporary file behind. */
        juce::StringArray namesInFolder() const
        {
            juce::StringArray names;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getFileName());

            names.sort (false);
            return names;
        }

        const juce::File folder = juce::File::createTempFile ("settings-folder");
        const juce::File file = folder.getChildFile ("Volsnap.ini");
    };
}

TEST_F (SettingsFolderFileTest, APlainFileIsReadAndReplacedWhole)
{
    ASSERT_TRUE (SettingsFolderFile::replace (file, bytesOf ("first")));
    ASSERT_TRUE (SettingsFolderFile::replace (file, bytesOf ("second, longer")));
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Volsnap.ini"));

    SettingsFolderFile opened (file, Purpose::read);
    ASSERT_EQ (opened.getStatus(), Status::open);
    EXPECT_EQ (opened.readAtMost (100), bytesOf ("second, longer"));

    SettingsFolderFile again (file, Purpose::read);
    EXPECT_FALSE (again.readAtMost (5).has_value()) << "beyond the bound";
}

TEST_F (SettingsFolderFileTest, AMissingFileIsMissingAndTheLockFileIsMade)
{
    EXPECT_EQ (SettingsFolderFile (file, Purpose::read).getStatus(), Status::missing);
    EXPECT_FALSE (file.exists());

    EXPECT_EQ (SettingsFolderFile (file, Purpose::lock).getStatus(), Status::open);
    EXPECT_TRUE (file.existsAsFile());

    const auto noFolder = folder.getChildFile ("missing").getChildFile ("Volsnap.ini");
    EXPECT_EQ (SettingsFolderFile (noFolder, Purpose::lock).getStatus(), Status::missing);
    EXPECT_FALSE (SettingsFolderFile::replace (noFolder, bytesOf ("x")));
    EXPECT_FALSE (noFolder.getParentDirectory().exists());
}

TEST_F (SettingsFolderFileTest, AFolderInTheFilesPlaceIsForeignAndStays)
{
    ASSERT_TRUE (file.getChildFile ("inside").create());

    for (const auto purpose : { Purpose::read, Purpose::lock })
        EXPECT_EQ (SettingsFolderFile (file, purpose).getStatus(), Status::foreign);

    EXPECT_FALSE (SettingsFolderFile::replace (file, bytesOf ("x")));
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Volsnap.ini")) << "no temporary file left";
}

TEST_F (SettingsFolderFileTest, AFileInTheFoldersPlaceIsForeign)
{
    const auto notAFolder = folder.getChildFile ("Volsnap");
    ASSERT_TRUE (notAFolder.create());
    const auto inside = notAFolder.getChildFile ("Volsnap.ini");

    for (const auto purpose : { Purpose::read, Purpose::lock })
        EXPECT_NE (SettingsFolderFile (inside, purpose).getStatus(), Status::open);

    EXPECT_FALSE (SettingsFolderFile::replace (inside, bytesOf ("x")));
    EXPECT_EQ (SettingsFolderFile::prepareFolder (notAFolder, true), Status::foreign);
    EXPECT_TRUE (notAFolder.existsAsFile());
}
