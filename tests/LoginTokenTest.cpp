#include <gtest/gtest.h>

#include "helpers/ProcessorFixture.h"

#include <sys/stat.h>

namespace
{
    class LoginTokenTest : public ProcessorTest
    {
    protected:
        juce::File settingsFile() const { return home.path().getChildFile (".Volsnap/Volsnap.ini"); }

        /** The file as another program sees it. */
        std::unique_ptr<juce::XmlElement> fileContent() const { return juce::parseXML (settingsFile()); }

        static int permissions (const juce::File& file)
        {
            struct stat status
            {};
            return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? int (status.st_mode & 0777) : -1;
        }
    };
}

TEST_F (LoginTokenTest, TheSettingsFileIsWhereJuceKeepsItOnLinux)
{
    auto& processor = makeProcessor();

    EXPECT_EQ (processor.settings.getFile(), settingsFile());
}

TEST_F (LoginTokenTest, NoFileOrNoKeyReadsAsTheEmptyToken)
{
    ASSERT_FALSE (settingsFile().exists());
    EXPECT_EQ (makeProcessor().readUserToken(), "");

    settingsFile().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="somethingElse" val="1"/></PROPERTIES>)");
    EXPECT_EQ (makeProcessor().readUserToken(), "");
    EXPECT_EQ (makeProcessor().sessionStatus["status"]["logged"], false);
}

TEST_F (LoginTokenTest, AWrittenTokenIsInTheFileAndReadBack)
{
    auto& processor = makeProcessor();
    processor.writeUserToken ("opaque/token+with=odd&chars");

    EXPECT_EQ (processor.readUserToken(), "opaque/token+with=odd&chars");

    const auto content = fileContent();
    ASSERT_NE (content, nullptr);
    ASSERT_NE (content->getChildByAttribute ("name", "userToken"), nullptr);
    EXPECT_EQ (content->getChildByAttribute ("name", "userToken")->getStringAttribute ("val"), "opaque/token+with=odd&chars");
}

TEST_F (LoginTokenTest, LogoutLeavesAnEmptyTokenOnDisk)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    ASSERT_TRUE (processor.readUserToken().isNotEmpty());

    processor.logout();
    drainMessages();

    EXPECT_EQ (processor.readUserToken(), "");

    const auto content = fileContent();
    ASSERT_NE (content, nullptr);
    const auto* entry = content->getChildByAttribute ("name", "userToken");
    ASSERT_NE (entry, nullptr) << "the key stays, with an empty value";
    EXPECT_EQ (entry->getStringAttribute ("val", "missing"), "");
}

TEST_F (LoginTokenTest, OnlyTheUserMayReadTheFileAndItsFolder)
{
    // The fixture made the folder with the default mode, as older builds left it.
    auto& processor = makeProcessor();
    processor.writeUserToken ("secret");

    EXPECT_EQ (permissions (settingsFile().getParentDirectory()), 0700);
    EXPECT_EQ (permissions (settingsFile()), 0600);

    processor.writeUserToken ("another secret");
    EXPECT_EQ (permissions (settingsFile()), 0600) << "every save replaces the file; the mode must survive it";
}

TEST_F (LoginTokenTest, AFirstLoginCreatesTheFolderPrivate)
{
    settingsFile().getParentDirectory().deleteRecursively();

    auto& processor = makeProcessor();
    processor.writeUserToken ("secret");

    EXPECT_EQ (permissions (settingsFile().getParentDirectory()), 0700);
    EXPECT_EQ (permissions (settingsFile()), 0600);
}

TEST_F (LoginTokenTest, SettingsLeftReadableByOlderBuildsAreRestrictedWhenAnInstanceStarts)
{
    settingsFile().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="userToken" val=""/></PROPERTIES>)");
    ::chmod (settingsFile().getFullPathName().toRawUTF8(), 0644);
    ::chmod (settingsFile().getParentDirectory().getFullPathName().toRawUTF8(), 0755);

    makeProcessor();

    EXPECT_EQ (permissions (settingsFile().getParentDirectory()), 0700);
    EXPECT_EQ (permissions (settingsFile()), 0600);
}
