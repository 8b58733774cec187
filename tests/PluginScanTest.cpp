#include "helpers/ProcessorFixture.h"

#include <chrono>
#include <functional>

// A plug-in scanner creates instances by the hundred, each destroyed before the next one is
// made. An instance opened with the stored login starts from the answers the process got
// last, so the scan costs the service nothing; whatever the user asks for is fetched anew.

namespace
{
    constexpr const char* meRequest = "/api/v1/me";
    constexpr const char* projectsRequest = "/api/v1/projects";

    class PluginScanTest : public ProcessorTest
    {
    protected:
        /** Logs an instance in (the login then stays stored for the next ones) and destroys it. */
        void storeLoginThroughAnInstance()
        {
            logIn (makeProcessor(), ServiceFixture::alice);
            processors.clear();
            service().clearRequests();
        }

        /** An instance opened as a host opens one, whose first sync takes answers up to that age. */
        VolsnapPluginAudioProcessor& openInstance (std::chrono::milliseconds openingAnswerAge = SyncScheduler::defaultOpeningAnswerAge)
        {
            processors.push_back (std::make_unique<VolsnapPluginAudioProcessor> (FolderEventSource::Kind::native, nullptr, openingAnswerAge));
            auto& processor = *processors.back();
            finishSyncs (processor);
            return processor;
        }

        size_t requestsTo (const char* path) { return service().requestsTo ("GET", path).size(); }

        static bool showsTheStoredLogin (VolsnapPluginAudioProcessor& processor)
        {
            const juce::ScopedLock lock (processor.dataLock);
            return processor.sessionStatus["status"]["logged"] == true
                   && processor.sessionStatus["status"]["userEmail"] == ServiceFixture::alice
                   && processor.projectsData().contains ("projects");
        }
    };
} // namespace

TEST_F (PluginScanTest, AHundredInstancesCreatedAndDestroyedCostAtMostOneRound)
{
    storeLoginThroughAnInstance();
    constexpr int cycles = 100;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto& instance = openInstance();
        ASSERT_TRUE (showsTheStoredLogin (instance)) << "cycle " << cycle;
        processors.clear();
    }

    // The answers of the login are the process's latest: a round of two more at most, should
    // the cycles outlast their age on a slow machine.
    EXPECT_LE (requestsTo (meRequest), 1u);
    EXPECT_LE (requestsTo (projectsRequest), 1u);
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
