#include <gtest/gtest.h>

#include "helpers/EndedLogins.h"
#include "helpers/ProcessorFixture.h"
#include "model/SettingsFile.h"
#include "model/SettingsFileLock.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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
        holds the lock for a while (or until released), then stores its token. Its exit
        status tells whether the file stayed as it read it while it held the lock.
    */
    class LoginInAnotherProcess
    {
    public:
        static constexpr int nobodyWroteMeanwhile = 0;

        /** Returns once the child holds the lock. */
        LoginInAnotherProcess (const juce::File& settingsFile, const juce::String& token, int holdMs)
        {
            int ready[2], releasePipe[2];
            EXPECT_EQ (::pipe (ready), 0);
            EXPECT_EQ (::pipe (releasePipe), 0);
            child = ::fork();

            if (child == 0)
            {
                ::close (ready[0]);
                ::close (releasePipe[1]);
                ::_exit (storeWhileLocked (settingsFile, token, holdMs, ready[1], releasePipe[0]));
            }

            ::close (ready[1]);
            ::close (releasePipe[0]);
            releaseEnd = releasePipe[1];
            char signal = 0;
            EXPECT_EQ (::read (ready[0], &signal, 1), 1) << "the other process took the lock";
            ::close (ready[0]);
        }

        ~LoginInAnotherProcess() { release(); }

        /** Lets the child store its login now, before its time is up. */
        void release()
        {
            if (releaseEnd >= 0)
                ::close (std::exchange (releaseEnd, -1));
        }

        /** The child's exit status, once it has stored its login. */
        int finish()
        {
            int status = 0;
            return ::waitpid (child, &status, 0) == child && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

    private:
        static int storeWhileLocked (const juce::File& settingsFile, const juce::String& token, int holdMs, int readyPipe, int releasePipe)
        {
            const SettingsFileLock lock (settingsFile);
            const auto before = SettingsFile::read (settingsFile);
            const char signal = 1;

            if (! lock.isHeld() || ::write (readyPipe, &signal, 1) != 1)
                return 1;

            // Held until the time is up, or the test closes its end of the pipe.
            pollfd released { releasePipe, POLLIN, 0 };
            ::poll (&released, 1, holdMs);

            const bool unchanged = SettingsFile::read (settingsFile) == before;
            SettingsFile file (settingsFile);
            return file.setValue ("userToken", token) && unchanged ? nobodyWroteMeanwhile : 2;
        }

        pid_t child = -1;
        int releaseEnd = -1;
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
    for (const auto& c : endedLogins)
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

TEST_F (LoginTokenTest, WhileAnotherProcessHoldsTheLockTheInstanceStillAnswersAtOnce)
{
    // The other process's lock may keep the instance's login, logout or refused token waiting
    // for up to two seconds: meanwhile its own threads, the message thread first, read its
    // state as ever.
    enum class Change
    {
        logout,
        login,
        refusedToken
    };

    struct Case
    {
        const char* name;
        Change change;
    };

    const Case cases[] = {
        { "a logout", Change::logout },
        { "a login", Change::login },
        { "a sync that finds its token refused", Change::refusedToken },
    };

    constexpr int holdMs = 10000; ///< far beyond the instance's own wait: released by the test
    constexpr int settleMs = 300; ///< for the instance's thread to reach the lock

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        auto& processor = makeProcessor();

        if (c.change == Change::refusedToken)
            processor.writeUserToken ("a token the service does not know");
        else
            logIn (processor, ServiceFixture::alice);

        finishSyncs (processor);
        const auto tokenBefore = processor.readUserTokenFromDisk();
        const auto newerLogin = juce::String (service().issueToken (ServiceFixture::bob));
        const auto ownLogin = juce::String (service().issueToken (ServiceFixture::alice));
        LoginInAnotherProcess other (settingsFile(), newerLogin, holdMs);

        std::thread changing;

        if (c.change == Change::logout)
            changing = std::thread ([&] { processor.logout(); });
        else if (c.change == Change::login)
            changing = std::thread ([&] { processor.writeUserToken (ownLogin); });
        else
            processor.syncNow();

        pumpMessagesFor (settleMs);

        // The message thread reads the instance's login and status while the change still
        // waits for the other process.
        EXPECT_EQ (processor.readUserToken(), tokenBefore);
        EXPECT_EQ (statusOf (processor, "logged"), c.change != Change::refusedToken);
        EXPECT_EQ (processor.readUserTokenFromDisk(), tokenBefore) << "the message thread waited until the change went on without the lock";

        other.release();

        if (changing.joinable())
            changing.join();

        finishSyncs (processor);

        EXPECT_EQ (other.finish(), LoginInAnotherProcess::nobodyWroteMeanwhile);
        EXPECT_EQ (processor.readUserTokenFromDisk(), c.change == Change::login ? ownLogin : newerLogin);
    }
}
