#include "helpers/ProcessorFixture.h"
#include "sync/ProcessAnswers.h"

#include <chrono>
#include <functional>

// A plug-in scanner creates instances by the hundred, each destroyed before the next one is
// made. An instance opened with the stored login starts from the answers the process got
// last, so the scan costs the service nothing; whatever the user asks for is fetched anew, and
// nothing of a login that ended is handed on.

namespace
{
    constexpr const char* meRequest = "/api/v1/me";
    constexpr const char* projectsRequest = "/api/v1/projects";
    constexpr const char* aliceProject = "Night Drive";
    constexpr const char* bobProject = "Harbour Lights";

    class PluginScanTest : public ProcessorTest
    {
    protected:
        /** Logs an instance in as Alice (the login then stays stored for the next ones) and
            destroys it; returns the token. */
        juce::String storeLoginThroughAnInstance()
        {
            const juce::String token (service().issueToken (ServiceFixture::alice));
            makeProcessor().loginWithToken (token);
            finishSyncs (*processors.back());
            processors.clear();
            service().clearRequests();
            return token;
        }

        /** Alice's login stored by an instance in another process, of which this process has no answer. */
        void storeLoginThroughAnotherProcess()
        {
            ASSERT_EQ (runSettingsPeer ({ "login", service().issueToken (ServiceFixture::alice) }), "logged=true");
            service().clearRequests();
        }

        /** An instance opened as a host opens one, whose first sync takes answers up to that age. */
        VolsnapPluginAudioProcessor& openInstance (std::chrono::milliseconds openingAnswerAge = SyncScheduler::defaultOpeningAnswerAge)
        {
            auto& processor = makeProcessor (FolderEventSource::Kind::native, openingAnswerAge);
            finishSyncs (processor);
            return processor;
        }

        size_t requestsTo (const char* path) { return service().requestsTo ("GET", path).size(); }

        /** Whether the instance shows that user logged in, with that project and without the other. */
        static bool shows (VolsnapPluginAudioProcessor& processor, const char* email, const char* project, const char* notProject)
        {
            const juce::ScopedLock lock (processor.dataLock);
            const auto projects = processor.projectsData().dump();

            return processor.sessionStatus["status"]["logged"] == true && processor.sessionStatus["status"]["userEmail"] == email
                   && projects.find (project) != std::string::npos && projects.find (notProject) == std::string::npos;
        }

        static bool showsTheStoredLogin (VolsnapPluginAudioProcessor& processor)
        {
            return shows (processor, ServiceFixture::alice, aliceProject, bobProject);
        }
    };
} // namespace

TEST_F (PluginScanTest, AHundredInstancesCreatedAndDestroyedCostAtMostOneRound)
{
    struct Case
    {
        const char* name;
        std::function<void()> storeLogin;
    };

    const Case cases[] = {
        { "a login made in this process", [this] { storeLoginThroughAnInstance(); } },
        { "a login stored by another process", [this] { storeLoginThroughAnotherProcess(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.storeLogin();
        constexpr int cycles = 100;

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            auto& instance = openInstance();
            ASSERT_TRUE (showsTheStoredLogin (instance)) << "cycle " << cycle;
            processors.clear();
        }

        // The process's latest answers, or the first cycle's own when the process had none:
        // a round of two more at most, should the cycles outlast their age on a slow machine.
        EXPECT_LE (requestsTo (meRequest), 1u);
        EXPECT_LE (requestsTo (projectsRequest), 1u);
    }
}

TEST_F (PluginScanTest, AnInstanceOpenedOnceTheLatestAnswersAreTooOldAsksAnew)
{
    using namespace std::chrono_literals;

    struct Case
    {
        const char* name;
        std::chrono::milliseconds openingAnswerAge;
        int pauseMs;
        size_t requestsOfEachKind;
    };

    // A short age stands for the round's: passed after a pause a little longer than it.
    const Case cases[] = {
        { "within the age", SyncScheduler::defaultOpeningAnswerAge, 0, 0 },
        { "past the age", 200ms, 300, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        storeLoginThroughAnInstance();
        juce::Thread::sleep (c.pauseMs);

        auto& instance = openInstance (c.openingAnswerAge);
        EXPECT_TRUE (showsTheStoredLogin (instance));
        EXPECT_EQ (requestsTo (meRequest), c.requestsOfEachKind);
        EXPECT_EQ (requestsTo (projectsRequest), c.requestsOfEachKind);
        processors.clear();
    }
}

TEST_F (PluginScanTest, WhatTheUserAsksForInAnOpenedInstanceIsFetchedAnew)
{
    struct Case
    {
        const char* name;
        std::function<void (VolsnapPluginAudioProcessor&)> act;
    };

    const Case cases[] = {
        { "Sync now", [] (auto& instance) { instance.syncNow(); } },
        { "a login made again with the same token", [] (auto& instance) { instance.loginWithToken (instance.readUserToken()); } },
        { "the sync after a created track",
          [this] (auto& instance) {
              const auto demo = service().demoTrackOf (ServiceFixture::alice);
              instance.valueTreeState.state.setProperty (SessionProperties::selectedProjectId, juce::String (demo.projectId), nullptr);
              instance.valueTreeState.state.setProperty (SessionProperties::selectedVersionId, juce::String (demo.versionId), nullptr);
              ASSERT_EQ (instance.createTrack ("Scanned"), VolsnapPluginAudioProcessor::TrackCreation::possible);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        storeLoginThroughAnInstance();
        auto& instance = openInstance();
        ASSERT_EQ (requestsTo (meRequest), 0u) << "the opened instance took the process's answers";

        // Newer answers than those the instance took, which it has not taken yet.
        auto& other = openInstance();
        other.syncNow();
        finishSyncs (other);
        ASSERT_EQ (requestsTo (meRequest), 1u);
        service().clearRequests();

        c.act (instance);
        finishBackgroundWork (instance);

        EXPECT_EQ (requestsTo (meRequest), 1u);
        EXPECT_EQ (requestsTo (projectsRequest), 1u);
        EXPECT_TRUE (showsTheStoredLogin (instance));
        processors.clear();
    }
}

TEST_F (PluginScanTest, NothingOfALoginThatEndedIsHandedToAnInstanceOpenedAfter)
{
    struct Case
    {
        const char* name;
        std::function<void (VolsnapPluginAudioProcessor&, const juce::String& token)> endLogin;
    };

    const Case cases[] = {
        { "a logout in this process", [] (auto& instance, auto&) { instance.logout(); } },
        { "a token the service refused",
          [this] (auto& instance, const juce::String& token) {
              service().revokeToken (token.toStdString());
              instance.syncNow();
              finishSyncs (instance);
          } },
        { "a logout in another process",
          [] (auto& instance, auto&) {
              ASSERT_EQ (runSettingsPeer ({ "logout" }), "logged=false");
              ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (instance, "logged") == false; }));
          } },
        { "Bob's login stored by another process",
          [this] (auto& instance, auto&) {
              ASSERT_EQ (runSettingsPeer ({ "login", service().issueToken (ServiceFixture::bob) }), "logged=true");
              ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (instance, "userEmail") == ServiceFixture::bob; }));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto token = storeLoginThroughAnInstance();
        auto& instance = openInstance();
        ASSERT_TRUE (showsTheStoredLogin (instance));
        ASSERT_TRUE (ProcessAnswers::ofProcess().holdsLogin ("Bearer " + token));

        c.endLogin (instance, token);
        finishSyncs (instance);
        EXPECT_FALSE (ProcessAnswers::ofProcess().holdsLogin ("Bearer " + token));

        processors.clear();
        service().clearRequests();
        auto& opened = openInstance();

        if (statusOf (opened, "logged") != true)
        {
            EXPECT_EQ (requestsTo (meRequest), 0u);
            EXPECT_EQ (requestsTo (projectsRequest), 0u);
            logIn (opened, ServiceFixture::bob);
            EXPECT_EQ (requestsTo (meRequest), 1u) << "Bob's login is answered for itself";
            EXPECT_EQ (requestsTo (projectsRequest), 1u);
        }

        EXPECT_TRUE (shows (opened, ServiceFixture::bob, bobProject, aliceProject));
        processors.clear();
    }
}
