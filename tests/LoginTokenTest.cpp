#include <gtest/gtest.h>

#include "helpers/ProcessorFixture.h"
#include "model/SettingsFile.h"
#include "model/SettingsFileLock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    /**
        A login made in another process of the machine, in a forked child that uses the
        plug-in's own settings code: it takes the machine's settings lock, reads the file,
        holds the lock for a while, then stores its token. Its exit status tells whether the
        file stayed as it read it while it held the lock.
    */
    class LoginInAnotherProcess
    {
    public:
        static constexpr int nobodyWroteMeanwhile = 0;

        /** Returns once the child holds the lock. */
        LoginInAnotherProcess (const juce::File& settingsFile, const juce::String& token, int holdMs)
        {
            int ready[2];
            EXPECT_EQ (::pipe (ready), 0);
            child = ::fork();

            if (child == 0)
            {
                ::close (ready[0]);
                ::_exit (storeWhileLocked (settingsFile, token, holdMs, ready[1]));
            }

            ::close (ready[1]);
            char signal = 0;
            EXPECT_EQ (::read (ready[0], &signal, 1), 1) << "the other process took the lock";
            ::close (ready[0]);
        }

        /** The child's exit status, once it has stored its login. */
        int finish()
        {
            int status = 0;
            return ::waitpid (child, &status, 0) == child && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

    private:
        static int storeWhileLocked (const juce::File& settingsFile, const juce::String& token, int holdMs, int readyPipe)
        {
            const SettingsFileLock lock (settingsFile);
            const auto before = SettingsFile::read (settingsFile);
            const char signal = 1;

            if (! lock.isHeld() || ::write (readyPipe, &signal, 1) != 1)
                return 1;

            juce::Thread::sleep (holdMs);
            const bool unchanged = SettingsFile::read (settingsFile) == before;
            SettingsFile file (settingsFile);
            return file.setValue ("userToken", token) && unchanged ? nobodyWroteMeanwhile : 2;
        }

        pid_t child = -1;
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

TEST_F (LoginTokenTest, ALogoutLeavesALoginAnotherInstanceStoredMeanwhile)
{
    auto& leaving = makeProcessor();
    logIn (leaving, ServiceFixture::alice);
    auto& other = makeProcessor();
    finishSyncs (other);

    // Another instance logs in, and the first logs out before it has heard of that.
    const auto newerLogin = juce::String (service().issueToken (ServiceFixture::bob));
    other.loginWithToken (newerLogin);
    leaving.logout();

    EXPECT_EQ (leaving.readUserTokenFromDisk(), newerLogin);
    EXPECT_EQ (statusOf (leaving, "logged"), false);

    // The settings watcher then brings the newer login to the instance that logged out.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return statusOf (leaving, "userEmail") == ServiceFixture::bob; }));
}

TEST_F (LoginTokenTest, ALoginAnotherProcessStoresUnderTheLockIsNeitherInterruptedNorUndone)
{
    struct Case
    {
        const char* name;
        bool tokenRefused; ///< false: the user logs out
    };

    const Case cases[] = {
        { "a logout", false },
        { "a sync that finds its token refused", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        auto& processor = makeProcessor();

        if (c.tokenRefused)
            processor.writeUserToken ("a token the service does not know");
        else
            logIn (processor, ServiceFixture::alice);

        finishSyncs (processor);

        // The other process's login lands while this instance works towards its logout.
        const auto newerLogin = juce::String (service().issueToken (ServiceFixture::bob));
        LoginInAnotherProcess other (settingsFile(), newerLogin, 1000);

        if (c.tokenRefused)
            processor.syncNow();
        else
            processor.logout();

        finishSyncs (processor);

        EXPECT_EQ (other.finish(), LoginInAnotherProcess::nobodyWroteMeanwhile);
        EXPECT_EQ (processor.readUserTokenFromDisk(), newerLogin);
    }
}
