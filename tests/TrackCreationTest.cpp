/*
 * Checks creating a track, from the refusals that send nothing to the two syncs that follow a
 * created one. boundProcessor() logs in, binds the session to a demo version and then empties the
 * service's log, so that each test counts only what its own call caused. createTrack() returns its
 * outcome at once while the request runs in the background, so the tests wait for that work before
 * they look at the log or the sync pool.
 */
#include <gtest/gtest.h>

#include "helpers/ClosedLoopbackPort.h"
#include "helpers/ProcessorFixture.h"

class TrackCreation : public ProcessorTest
{
protected:
    /** A logged-in processor bound to the demo version of Alice's account. */
    VolsnapPluginAudioProcessor& boundProcessor()
    {
        auto& processor = makeProcessor();
        logIn (processor, ServiceFixture::alice);

        const auto demo = service().demoTrackOf (ServiceFixture::alice);
        auto& state = processor.valueTreeState.state;
        // Both ids are needed before a track can be created. They are written straight into the
        // session state, with no undo manager.
        state.setProperty (SessionProperties::selectedProjectId, juce::String (demo.projectId), nullptr);
        state.setProperty (SessionProperties::selectedVersionId, juce::String (demo.versionId), nullptr);
        // The login has sent requests of its own; without this the counts of one user and one
        // projects request further down would not hold.
        service().clearRequests();
        return processor;
    }

    size_t creationRequests() { return service().requestsTo ("POST", tracksPath).size(); }

    /** Asks for a track and waits until the answer (and any sync it started) has been dealt with. */
    static void createAndWait (VolsnapPluginAudioProcessor& processor, const juce::String& title)
    {
        processor.createTrack (title);
        finishBackgroundWork (processor);
    }

    static constexpr const char* tracksPath = "/api/v1/tracks";
};

TEST_F (TrackCreation, RefusesWithoutSendingAnything)
{
    using Outcome = VolsnapPluginAudioProcessor::TrackCreation;

    struct Case
    {
        const char* name;
        // Spoils one condition on a processor that could otherwise create a track; the title rows
        // leave it as it is.
        std::function<void (VolsnapPluginAudioProcessor&)> arrange;
        juce::String title;
        Outcome outcome;
    };

    // Spaces and tabs alone count as no title. The version is blanked while the project's property
    // is removed altogether: an empty id and a missing one both mean that nothing is chosen.
    const std::vector<Case> cases {
        { "empty title", [] (auto&) {}, {}, Outcome::noTitle },
        { "blank title", [] (auto&) {}, " \t ", Outcome::noTitle },
        { "no version",
          [] (auto& p) { p.valueTreeState.state.setProperty (SessionProperties::selectedVersionId, "", nullptr); },
          "Title",
          Outcome::noVersionChosen },
        { "no project",
          [] (auto& p) { p.valueTreeState.state.removeProperty (SessionProperties::selectedProjectId, nullptr); },
          "Title",
          Outcome::noVersionChosen },
        { "another user's track", [] (auto& p) { setStatus (p, "fromAnotherUser", true); }, "Title", Outcome::anotherUsersTrack },
        { "not logged in", [] (auto& p) { setStatus (p, "logged", false); }, "Title", Outcome::notLoggedIn },
    };

    for (const auto& check : cases)
    {
        auto& processor = boundProcessor();
        check.arrange (processor);

        // The check and the call must agree, so that asking first gives the same reason as trying.
        EXPECT_EQ (processor.checkTrackCreation (check.title), check.outcome) << check.name;
        EXPECT_EQ (processor.createTrack (check.title), check.outcome) << check.name;
        finishBackgroundWork (processor);

        EXPECT_EQ (creationRequests(), 0u) << check.name;
        // No job in the pool means that the refusal has not set off a sync either.
        EXPECT_EQ (processor.syncPool.getNumJobs(), 0) << check.name;
    }
}

TEST_F (TrackCreation, CreatedTrackStartsBothSyncsAtOnce)
{
    auto& processor = boundProcessor();
    const auto demo = service().demoTrackOf (ServiceFixture::alice);

    // The syncs follow the answer at once, not at the next periodic tick 30 s later.
    createAndWait (processor, juce::String::fromUTF8 ("New take \xe2\x80\x93 2"));

    // The title contains an en dash as its three UTF-8 bytes, so this also shows that text beyond
    // ASCII arrives unchanged.
    const auto requests = service().requestsTo ("POST", "/api/v1/tracks");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (nlohmann::json::parse (requests[0].body),
               (nlohmann::json { { "version_id", demo.versionId }, { "track", { { "title", "New take \xe2\x80\x93 2" } } } }));
    // rfind with position 0 can only match at the very start, so this tests that the header begins
    // with "Bearer ".
    EXPECT_EQ (requests[0].header ("Authorization").rfind ("Bearer ", 0), 0u);
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/json");

    finishSyncs (processor);
    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/me").size(), 1u);
    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), 1u);

    // "tracks" refers into the processor's document, which a sync may replace, so the lock is held
    // until the search is over.
    const juce::ScopedLock lock (processor.dataLock);
    const auto& tracks = processor.projectsData().at ("projects").at (demo.projectId).at ("versions").at (demo.versionId).at ("tracks");
    EXPECT_TRUE (std::any_of (tracks.begin(),
                              tracks.end(),
                              [] (const auto& track) { return track.value ("title", "") == "New take \xe2\x80\x93 2"; }));
}

TEST_F (TrackCreation, AnyOtherAnswerChangesNothing)
{
    struct Case
    {
        const char* name;
        // Left empty, no fault is set and the service would answer by itself.
        std::optional<int> forcedStatus;
        bool unreachable;
    };

    // Even a 200 is not taken as a created track; the syncs follow a 201.
    for (const auto& check :
         { Case { "200", 200, false }, Case { "500", 500, false }, Case { "no connection", std::nullopt, true } })
    {
        auto& processor = boundProcessor();
        ClosedLoopbackPort closedPort;
        const auto serviceAddress = service().baseUrl();

        if (check.forcedStatus.has_value())
        {
            ReferenceService::Fault fault;
            fault.status = check.forcedStatus;
            service().setFault ("POST", "/api/v1/tracks", fault);
        }

        if (check.unreachable)
            setenv ("VOLSNAP_SERVICE_URL", closedPort.url().toRawUTF8(), 1);

        createAndWait (processor, "Title");

        // The variable is shared by the whole process, and the next case has to log in at the real
        // address.
        setenv ("VOLSNAP_SERVICE_URL", serviceAddress.c_str(), 1);
        service().clearFaults();

        // Without a connection the request never gets as far as the service's log, hence 0 instead
        // of 1.
        EXPECT_EQ (creationRequests(), check.unreachable ? 0u : 1u) << check.name;
        EXPECT_EQ (processor.syncPool.getNumJobs(), 0) << check.name;
    }
}

TEST_F (TrackCreation, SendsTheVersionIdAsTextEvenWhenItIsDigits)
{
    auto& processor = boundProcessor();
    // Stored as a number, as a session value may be; the body must still carry it as the text
    // "12345".
    processor.valueTreeState.state.setProperty (SessionProperties::selectedVersionId, 12345, nullptr);

    createAndWait (processor, "Title");

    const auto requests = service().requestsTo ("POST", "/api/v1/tracks");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (nlohmann::json::parse (requests[0].body)["version_id"], "12345");

    // The service knows no such version (404): no sync follows.
    EXPECT_EQ (processor.syncPool.getNumJobs(), 0);
}

TEST_F (TrackCreation, ASlowAnswerIsAwaitedInTheBackgroundAndASecondClickSendsNothing)
{
    auto& processor = boundProcessor();

    // Slower than any short cut-off a request on the message thread would need.
    ReferenceService::Fault slow;
    // Four seconds leave ample time for the second click to fall within the wait for the first
    // answer.
    slow.delayMs = 4000;
    service().setFault ("POST", tracksPath, slow);

    processor.createTrack ("First click");
    // Goes on only when the service has received the first request, so the second click surely
    // meets one that is under way.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return creationRequests() == 1u; }));

    // The message thread runs other work meanwhile; the second click finds the first still waiting.
    drainMessages();
    EXPECT_TRUE (processor.isCreatingTrack());
    EXPECT_EQ (processor.createTrack ("Second click"), VolsnapPluginAudioProcessor::TrackCreation::alreadyCreating);

    finishBackgroundWork (processor);
    // Counted after all background work, so a second request sent late would still show.
    EXPECT_EQ (creationRequests(), 1u);
    EXPECT_FALSE (processor.isCreatingTrack());

    // The late 201 counts: both syncs followed it.
    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/me").size(), 1u);
    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), 1u);
}
