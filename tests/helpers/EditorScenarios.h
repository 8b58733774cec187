#pragma once

#include "helpers/EditorInspection.h"
#include "helpers/BackgroundWork.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "service/ReferenceService.h"

#include <functional>
#include <ostream>
#include <vector>

/**
    The editor's main states, reached the way a user reaches them: a processor talking to
    the reference service, its syncs run to the end. Shared by the end-to-end editor test
    and the screenshot tool.
*/
namespace EditorScenarios
{
    inline constexpr const char* alice = "alice@example.com";
    inline constexpr const char* bob = "bob@example.com";

    /** Waits until the processor's queued syncs have run and their posted changes have arrived. */
    inline bool finishSyncs (VolsnapPluginAudioProcessor& processor)
    {
        if (! pumpMessagesUntil ([&] { return processor.syncPool.getNumJobs() == 0; }))
            return false;

        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        return pumpMessagesUntil ([&] { return *reached; });
    }

    /** Binds the session to a track, as the track selectors do when a user picks one. */
    inline void bindTrack (VolsnapPluginAudioProcessor& processor,
                           const std::string& projectId,
                           const std::string& versionId,
                           const std::string& trackId,
                           const std::string& accountId)
    {
        auto& state = processor.valueTreeState.state;
        state.setProperty (SessionProperties::selectedProjectId, juce::String (projectId), nullptr);
        state.setProperty (SessionProperties::selectedVersionId, juce::String (versionId), nullptr);
        state.setProperty (SessionProperties::selectedTrackId, juce::String (trackId), nullptr);
        state.setProperty (SessionProperties::userAccountId, juce::String (accountId), nullptr);
    }

    inline bool logIn (ReferenceService& service, VolsnapPluginAudioProcessor& processor, const std::string& email)
    {
        processor.loginWithToken (service.issueToken (email));
        return finishSyncs (processor);
    }

    /** The user binds the session to their demo track, as through the choosers: ids, titles,
        the owner's account, and the track's pictures fetched into the session's archive. */
    inline bool bindOwnDemoTrack (ReferenceService& service, VolsnapPluginAudioProcessor& processor, const std::string& email)
    {
        const auto track = service.demoTrackOf (email);
        nlohmann::json projects, users;

        {
            const juce::ScopedLock lock (processor.dataLock);
            projects = processor.projectsData();
            users = processor.userData;
        }

        // Indexing copies: the processor's documents stay as the service sent them.
        auto project = projects["projects"][track.projectId];
        auto version = project["versions"][track.versionId];
        auto trackRecord = version["tracks"][track.trackId];
        auto user = users["user"];

        if (! trackRecord.is_object() || ! user.is_object())
            return false;

        auto& state = processor.valueTreeState.state;
        using namespace SessionProperties;
        state.setProperty (selectedProjectTitle, juce::String (project.value ("title", "")), nullptr);
        state.setProperty (selectedVersionTitle, juce::String (version.value ("title", "")), nullptr);
        state.setProperty (selectedTrackTitle, juce::String (trackRecord.value ("title", "")), nullptr);
        state.setProperty (userId, juce::String (user.value ("id", "")), nullptr);
        state.setProperty (userEmail, juce::String (user.value ("email", "")), nullptr);
        bindTrack (processor, track.projectId, track.versionId, track.trackId, user.value ("account_id", ""));
        refreshPicturesAndWait (processor);
        return true;
    }

    using Banner = EditorInspection::Banner;

    struct Scenario
    {
        const char* name;
        Banner banner;
        bool accountShown;
        bool syncOffered;
        std::function<bool (ReferenceService&, VolsnapPluginAudioProcessor&)> prepare;
    };

    inline void PrintTo (const Scenario& testCase, std::ostream* out) { *out << testCase.name; }

    inline const std::vector<Scenario>& all()
    {
        static const std::vector<Scenario> scenarios {
            { "logged-out", Banner::notLogged, false, false,
              [] (ReferenceService&, VolsnapPluginAudioProcessor& processor) {
                  processor.timerCallback();
                  return finishSyncs (processor);
              } },
            { "no-connection", Banner::noInternet, false, false,
              [] (ReferenceService& service, VolsnapPluginAudioProcessor& processor) {
                  if (! logIn (service, processor, alice))
                      return false;

                  ReferenceService::Fault unreachable;
                  unreachable.dropConnection = true;
                  service.setFault ("GET", "/api/v1/me", unreachable);
                  processor.timerCallback();
                  return finishSyncs (processor);
              } },
            { "logged-in", Banner::none, true, true,
              [] (ReferenceService& service, VolsnapPluginAudioProcessor& processor) { return logIn (service, processor, alice); } },
            { "other-user", Banner::notSameUser, true, false,
              [] (ReferenceService& service, VolsnapPluginAudioProcessor& processor) {
                  // Bob binds the session to his track and its pictures; then Alice logs in on this machine.
                  return logIn (service, processor, bob)
                         && bindOwnDemoTrack (service, processor, bob)
                         && logIn (service, processor, alice);
              } },
            { "not-found", Banner::trackNotFound, true, true,
              [] (ReferenceService& service, VolsnapPluginAudioProcessor& processor) {
                  // The bound project has been deleted on the service since the session was saved.
                  service.setProjectAnswer ("deleted-project", "null");
                  bindTrack (processor, "deleted-project", "deleted-version", "deleted-track", "acc-1");
                  return logIn (service, processor, alice);
              } },
        };

        return scenarios;
    }
}
