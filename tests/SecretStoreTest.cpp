#include <gtest/gtest.h>

#include "helpers/ProcessorFixture.h"
#include "helpers/TimedProcess.h"
#include "model/SettingsFile.h"
#include "net/InputLimits.h"

#include <csignal>
#include <optional>

/*
    The login token in a real Secret Service. These tests run only on a session bus of their
    own (tests/secret-store/with-secret-service, through CTest's SecretStore.* tests):
    SecretStore with gnome-keyring answering, SecretStoreStopped with gnome-keyring that the
    test stops, SecretStoreAbsent on a bus where no Secret Service answers.
*/
namespace
{
    class SecretStoreFixture : public ProcessorTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isNotEmpty())
                << "run through tests/secret-store/with-secret-service (CTest's SecretStore.* tests)";
        }

        juce::File settingsFile() const { return home.path().getChildFile (".Volsnap/Volsnap.ini"); }

        /** The file's values as another program reads them. */
        juce::StringPairArray fileValues() const { return SettingsFile::read (settingsFile()).value_or (juce::StringPairArray()); }

        /** The token the Secret Service holds for the settings file, asked with secret-tool. */
        std::optional<juce::String> tokenInService() const
        {
            constexpr int secretToolLimitMs = 20000;
            const auto result = TimedProcess::run ({ "secret-tool", "lookup", "settings-file", settingsFile().getFullPathName() }, secretToolLimitMs);

            if (! result.succeeded())
                return std::nullopt;

            return result.output;
        }

        static juce::String emailOf (VolsnapPluginAudioProcessor& processor)
        {
            const auto email = statusOf (processor, "userEmail");
            return email.is_string() ? juce::String (email.get<std::string>()) : juce::String();
        }

        /** The file keeps nothing of the token but a marker of the login kept in the service. */
        void expectKeptInService (const juce::String& token)
        {
            const auto text = settingsFile().loadFileAsString();
            EXPECT_FALSE (text.contains (token)) << text;
            EXPECT_TRUE (fileValues()["userTokenInStore"].startsWith ("secret-service:")) << text;
            EXPECT_EQ (fileValues()["userToken"], juce::String());
            EXPECT_EQ (tokenInService(), std::make_optional (token));
        }

        static pid_t servicePid()
        {
            return static_cast<pid_t> (juce::SystemStats::getEnvironmentVariable ("VOLSNAP_TEST_SECRET_SERVICE_PID", "0").getIntValue());
        }
    };

    class SecretStore : public SecretStoreFixture
    {
    protected:
        void SetUp() override
        {
            SecretStoreFixture::SetUp();
            ASSERT_GT (servicePid(), 0) << "no Secret Service was started for the test";
        }
    };

    using SecretStoreStopped = SecretStore;
    using SecretStoreAbsent = SecretStoreFixture;

    /** Stops the Secret Service's process for its lifetime, as a hung service would be. */
    class StoppedProcess
    {
    public:
        explicit StoppedProcess (pid_t processToStop) :
            pid (processToStop)
        {
            EXPECT_EQ (::kill (pid, SIGSTOP), 0);
        }

        ~StoppedProcess() { ::kill (pid, SIGCONT); }

    private:
        const pid_t pid;
    };
}

TEST_F (SecretStore, ALoginKeepsTheTokenInTheServiceAndANewInstanceFindsItThere)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    const auto token = processor.readUserToken();
    ASSERT_TRUE (token.isNotEmpty());
    EXPECT_EQ (emailOf (processor), ServiceFixture::alice);

    expectKeptInService (token);
    EXPECT_EQ (processor.readUserTokenFromDisk(), token);

    auto& opened = makeProcessor();
    finishSyncs (opened);
    EXPECT_EQ (opened.readUserToken(), token);
    EXPECT_EQ (emailOf (opened), ServiceFixture::alice);
}

TEST_F (SecretStore, EveryInstanceHearsOfLoginsAndLogoutsThroughItsWatcher)
{
    auto& watching = makeProcessor();
    auto& other = makeProcessor();
    finishSyncs (watching);
    finishSyncs (other);

    other.loginWithToken (service().issueToken (ServiceFixture::alice));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return emailOf (watching) == ServiceFixture::alice; })) << "the login never reached the other instance";
    const auto firstMarker = fileValues()["userTokenInStore"];

    // Every login is a new marker in the file.
    const auto bobsToken = juce::String (service().issueToken (ServiceFixture::bob));
    watching.loginWithToken (bobsToken);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return emailOf (other) == ServiceFixture::bob; })) << "the second login never reached the first instance";
    EXPECT_NE (fileValues()["userTokenInStore"], firstMarker);
    expectKeptInService (bobsToken);

    other.logout();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return statusOf (watching, "logged") == false; })) << "the logout never reached the other instance";
    EXPECT_EQ (tokenInService(), std::nullopt) << "the logout left the token in the service";
    EXPECT_EQ (fileValues()["userTokenInStore"], juce::String());
}

TEST_F (SecretStore, AnEndedLoginLeavesNothingInTheService)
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

        ASSERT_NE (tokenInService(), std::nullopt);

        if (c.tokenRefused)
            processor.syncNow();
        else
            processor.logout();

        finishSyncs (processor);

        EXPECT_EQ (tokenInService(), std::nullopt);
        EXPECT_EQ (processor.readUserTokenFromDisk(), juce::String());
        EXPECT_EQ (statusOf (processor, "logged"), false);
    }
}

TEST_F (SecretStore, ATokenAnOlderBuildLeftInTheFileStillLogsInAndMovesIntoTheService)
{
    const auto token = juce::String (service().issueToken (ServiceFixture::alice));
    ASSERT_TRUE (SettingsFile (settingsFile()).setValue ("userToken", token));

    auto& processor = makeProcessor();
    finishSyncs (processor);

    EXPECT_EQ (emailOf (processor), ServiceFixture::alice);
    expectKeptInService (token);
}

TEST_F (SecretStore, WhatAnOlderBuildWritesBesideAKeptLoginWins)
{
    // An older build reads and writes "userToken" alone, and leaves the marker in place.
    struct Case
    {
        const char* name;
        const char* email; ///< the older build's login, or none for its logout
    };

    const Case cases[] = {
        { "its login", ServiceFixture::bob },
        { "its logout", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        auto& processor = makeProcessor();
        logIn (processor, ServiceFixture::alice);
        ASSERT_TRUE (fileValues()["userTokenInStore"].isNotEmpty());

        const auto olderBuildsToken = c.email != nullptr ? juce::String (service().issueToken (c.email)) : juce::String();
        ASSERT_TRUE (SettingsFile (settingsFile()).setValue ("userToken", olderBuildsToken));

        if (c.email != nullptr)
            EXPECT_TRUE (pumpMessagesUntil ([&] { return emailOf (processor) == c.email; }));
        else
            EXPECT_TRUE (pumpMessagesUntil ([&] { return statusOf (processor, "logged") == false; }));

        EXPECT_EQ (processor.readUserToken(), olderBuildsToken);
    }
}

TEST_F (SecretStore, AMoveIntoTheStoreIsNoNewLoginForTheOtherInstances)
{
    auto& moving = makeProcessor();
    auto& watching = makeProcessor();
    logIn (moving, ServiceFixture::alice);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return emailOf (watching) == ServiceFixture::alice; }));

    // An older build's login lands in the file as plain text; both instances take it.
    const auto bobsToken = juce::String (service().issueToken (ServiceFixture::bob));
    ASSERT_TRUE (SettingsFile (settingsFile()).setValue ("userToken", bobsToken));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return emailOf (moving) == ServiceFixture::bob && emailOf (watching) == ServiceFixture::bob; }));
    finishSyncs (watching);
    const auto loginBefore = watching.currentLogin();

    // The next round of one instance moves it into the store; for the other it is the same
    // login, and its syncs for it go on.
    moving.timerCallback();
    expectKeptInService (bobsToken);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! watching.settings.getValues().containsKey ("userToken"); }))
        << "the other instance never read the file again";
    EXPECT_EQ (watching.currentLogin(), loginBefore);
    EXPECT_EQ (watching.readUserToken(), bobsToken);
}

TEST_F (SecretStoreStopped, AStoppedServiceNeverHoldsTheInstanceUp)
{
    // A login kept in the service, which then stops answering (as a hung keyring does).
    logIn (makeProcessor(), ServiceFixture::alice);
    ASSERT_TRUE (fileValues()["userTokenInStore"].isNotEmpty());

    const StoppedProcess stopped (servicePid());

    // D-Bus itself would wait 25 s for an answer: well below that, and many times the store's
    // own bound, so that a loaded machine or a sanitizer build never comes near it.
    constexpr auto deadlineMs = 15 * InputLimits::maximumSecretStoreWaitMs;
    const auto startedAt = juce::Time::getMillisecondCounter();

    auto& opened = makeProcessor();
    const auto storedToken = opened.readUserToken();
    const auto openedMs = juce::Time::getMillisecondCounter() - startedAt;

    EXPECT_LT (openedMs, deadlineMs);
    EXPECT_EQ (storedToken, juce::String()) << "a login the service cannot give reads as logged out";

    // A login meanwhile falls back to the owner-only file, and every instance has it.
    const auto bobsToken = juce::String (service().issueToken (ServiceFixture::bob));
    const auto loginStartedAt = juce::Time::getMillisecondCounter();
    opened.loginWithToken (bobsToken);
    EXPECT_LT (juce::Time::getMillisecondCounter() - loginStartedAt, static_cast<juce::uint32> (deadlineMs));

    EXPECT_EQ (fileValues()["userToken"], bobsToken);
    EXPECT_EQ (fileValues()["userTokenInStore"], juce::String());
    finishSyncs (opened);
    EXPECT_EQ (emailOf (opened), ServiceFixture::bob);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return emailOf (*processors.front()) == ServiceFixture::bob; }));
}

TEST_F (SecretStoreAbsent, WithoutASecretServiceTheTokenStaysInTheFile)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    const auto token = processor.readUserToken();
    ASSERT_TRUE (token.isNotEmpty());

    EXPECT_EQ (fileValues()["userToken"], token);
    EXPECT_FALSE (fileValues().containsKey ("userTokenInStore"));

    auto& opened = makeProcessor();
    finishSyncs (opened);
    EXPECT_EQ (emailOf (opened), ServiceFixture::alice);

    opened.logout();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return statusOf (processor, "logged") == false; }));
    EXPECT_EQ (fileValues()["userToken"], juce::String());
}
