#include <gtest/gtest.h>

#include "helpers/EndedLogins.h"
#include "helpers/ProcessorFixture.h"
#include "model/SettingsFile.h"
#include "model/SettingsFileLock.h"

#include <optional>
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
        Another process of the machine, a forked child that uses the plug-in's own settings
        code: it takes the machine's settings lock, reads the file, holds the lock for a while
        (or until released), then stores its token, if it has one (a login made there). Its
        exit status tells whether the file stayed as it read it while it held the lock.
    */
    class LoginInAnotherProcess
    {
    public:
        static constexpr int nobodyWroteMeanwhile = 0;

        /** Returns once the child holds the lock. */
        LoginInAnotherProcess (const juce::File& settingsFile, std::optional<juce::String> token, int holdMs)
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

        /** Whether the child still runs (holds the lock, or stores its login). */
        bool isRunning() const
        {
            int status = 0;
            return ::waitpid (child, &status, WNOHANG) == 0;
        }

        /** The child's exit status, once it has stored its login. */
        int finish()
        {
            int status = 0;
            return ::waitpid (child, &status, 0) == child && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

    private:
        static int storeWhileLocked (const juce::File& settingsFile, const std::optional<juce::String>& token, int holdMs, int readyPipe, int releasePipe)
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
            return (! token.has_value() || file.setValue ("userToken", *token)) && unchanged ? nobodyWroteMeanwhile : 2;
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
    storeToken (processor, "opaque/token+with=odd&chars");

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
    storeToken (processor, "secret");

    EXPECT_EQ (permissions (settingsFile().getParentDirectory()), 0700);
    EXPECT_EQ (permissions (settingsFile()), 0600);

    storeToken (processor, "another secret");
    EXPECT_EQ (permissions (settingsFile()), 0600) << "every save replaces the file; the mode must survive it";
}

TEST_F (LoginTokenTest, AFirstLoginCreatesTheFolderPrivate)
{
    settingsFile().getParentDirectory().deleteRecursively();

    auto& processor = makeProcessor();
    storeToken (processor, "secret");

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
    EXPECT_EQ (statusOf (leaving, "logged"), false);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! leaving.isWritingLogin(); }));
    EXPECT_EQ (leaving.readUserTokenFromDisk(), newerLogin);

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
            storeToken (processor, "a token the service does not know");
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

TEST_F (LoginTokenTest, WhileAnotherProcessHoldsTheLockTheInstanceChangesAtOnceAndTheFileWhenItIsLetGo)
{
    // The other process keeps the lock far beyond any wait of the instance's: each change
    // returns and shows in the instance while the lock is still held, the file is left
    // alone meanwhile, and takes the instance's last word once the lock is let go.
    enum class Change
    {
        logout,
        login,
        refusedToken,
        loginThenLogout,
        logoutThenLogin,
        loginThenAnotherLogin
    };

    struct Case
    {
        const char* name;
        Change change;
        bool loggedInBefore;
        bool loggedInWhileHeld;     ///< as the instance shows it while the lock is held
        const char* userAfterwards; ///< nullptr: logged out, and the file holds the empty token
    };

    const Case cases[] = {
        { "a logout", Change::logout, true, false, nullptr },
        { "a login", Change::login, false, false, ServiceFixture::alice },
        { "a sync that finds its token refused", Change::refusedToken, true, false, nullptr },
        { "a login, then a logout", Change::loginThenLogout, false, false, nullptr },
        { "a logout, then a login", Change::logoutThenLogin, true, false, ServiceFixture::bob },
        { "a login, then another one", Change::loginThenAnotherLogin, false, false, ServiceFixture::bob },
    };

    constexpr int holdMs = 20000; ///< far beyond the instance's own waits: released by the test

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        settingsFile().deleteFile();
        auto& processor = makeProcessor();

        if (c.change == Change::refusedToken)
            storeToken (processor, "a token the service does not know");
        else if (c.loggedInBefore)
            logIn (processor, ServiceFixture::alice);

        finishSyncs (processor);
        const auto fileBefore = settingsFile().loadFileAsString();
        const auto aliceLogin = juce::String (service().issueToken (ServiceFixture::alice));
        const auto bobLogin = juce::String (service().issueToken (ServiceFixture::bob));
        LoginInAnotherProcess other (settingsFile(), std::nullopt, holdMs);

        switch (c.change)
        {
            case Change::logout: processor.logout(); break;
            case Change::login: processor.loginWithToken (aliceLogin); break;
            case Change::refusedToken:
                processor.syncNow();
                ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.syncPool.getNumJobs() == 0; }));
                break;
            case Change::loginThenLogout:
                processor.loginWithToken (aliceLogin);
                processor.logout();
                break;
            case Change::logoutThenLogin:
                processor.logout();
                processor.loginWithToken (bobLogin);
                break;
            case Change::loginThenAnotherLogin:
                processor.loginWithToken (aliceLogin);
                processor.loginWithToken (bobLogin);
                break;
        }

        drainMessages();
        service().clearRequests();

        // Every call above returned while the other process still holds the lock: none of
        // them waited for it, nor went on without it.
        EXPECT_TRUE (other.isRunning());
        EXPECT_TRUE (processor.isWritingLogin());
        EXPECT_EQ (statusOf (processor, "logged"), c.loggedInWhileHeld);
        EXPECT_EQ (statusOf (processor, "showLoginPopup"), false);

        if (! c.loggedInWhileHeld)
        {
            EXPECT_EQ (processor.readUserToken(), "");
        }

        EXPECT_EQ (settingsFile().loadFileAsString(), fileBefore) << "the file waits for the lock";

        // An instance made meanwhile sees what the file will hold.
        const auto expectedToken = c.userAfterwards == nullptr ? juce::String() : std::string (c.userAfterwards) == ServiceFixture::bob ? bobLogin
                                                                                                                                        : aliceLogin;
        auto& openedMeanwhile = makeProcessor();
        EXPECT_EQ (openedMeanwhile.readUserToken(), expectedToken);

        other.release();
        EXPECT_EQ (other.finish(), LoginInAnotherProcess::nobodyWroteMeanwhile);
        finishSyncs (processor);
        finishSyncs (openedMeanwhile);

        EXPECT_EQ (processor.readUserTokenFromDisk(), expectedToken);
        EXPECT_EQ (processor.readUserToken(), expectedToken);
        EXPECT_EQ (statusOf (processor, "logged"), c.userAfterwards != nullptr);

        if (c.userAfterwards != nullptr)
        {
            EXPECT_EQ (statusOf (processor, "userEmail"), c.userAfterwards);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return statusOf (openedMeanwhile, "userEmail") == c.userAfterwards; }));
        }

        // A login replaced while it waited never reached the file, and nothing synced it; the
        // login that was logged out is not asked for again.
        for (const auto& request : service().requestsTo ("GET", "/api/v1/me"))
            EXPECT_EQ (request.header ("Authorization"), ("Bearer " + expectedToken).toStdString());
    }
}

TEST_F (LoginTokenTest, ALogoutWaitingForTheLockIsMadeAfterItsInstanceHasGone)
{
    // While another instance lives, the process's writer waits for the lock as long as it
    // is held. When the last one goes, it waits at most the lock's bound, then writes
    // without it: the user's logout is not lost when the host quits.
    struct Case
    {
        const char* name;
        bool anotherInstanceStays;
    };

    const Case cases[] = {
        { "another instance stays", true },
        { "the last instance goes", false },
    };

    constexpr int holdMs = 20000; ///< far beyond the writer's bound at the end: released by the test

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        settingsFile().deleteFile();
        auto& leaving = makeProcessor();
        logIn (leaving, ServiceFixture::alice);

        if (c.anotherInstanceStays)
            finishSyncs (makeProcessor());

        const auto fileBefore = settingsFile().loadFileAsString();
        LoginInAnotherProcess other (settingsFile(), std::nullopt, holdMs);
        leaving.logout();
        processors.erase (processors.begin());

        if (c.anotherInstanceStays)
        {
            EXPECT_EQ (settingsFile().loadFileAsString(), fileBefore) << "the file waits for the lock";
            other.release();
            EXPECT_EQ (other.finish(), LoginInAnotherProcess::nobodyWroteMeanwhile);
            auto& staying = *processors.front();
            finishSyncs (staying);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return statusOf (staying, "logged") == false; })) << "the staying instance hears of the logout";
        }
        else
        {
            EXPECT_TRUE (other.isRunning()) << "the writer went on without the lock";
            other.release();
            EXPECT_NE (other.finish(), LoginInAnotherProcess::nobodyWroteMeanwhile);
        }

        EXPECT_EQ (makeProcessor().readUserTokenFromDisk(), "");
    }
}
