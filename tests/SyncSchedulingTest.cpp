#include "helpers/ProcessorFixture.h"

namespace
{
    using Fault = ReferenceService::Fault;

    class SyncSchedulingTest : public ProcessorTest
    {
    protected:
        juce::File settingsFile() const { return home.path().getChildFile (".Volsnap").getChildFile ("Volsnap.ini"); }

        std::vector<std::string> loggedPaths()
        {
            std::vector<std::string> paths;

            for (const auto& request : service().requests())
                paths.push_back (request.method + " " + request.path);

            return paths;
        }
    };

    /** Hears the settings folder after the processor did, to know it has reacted. */
    struct FolderProbe : public FolderWatcher::Listener
    {
        void fileChanged (const juce::File& file, FolderChange) override { seen.add (file.getFileName()); }
        juce::StringArray seen;
    };
}

TEST_F (SyncSchedulingTest, SyncNowThreeTimesRunsThePairsStrictlyInQueueOrder)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    service().clearRequests();

    // A slow first answer: a second thread, or a reordering, would show in the log.
    Fault slow;
    slow.delayMs = 300;
    service().setFault ("GET", "/api/v1/me", slow);

    for (int i = 0; i < 3; ++i)
        processor.timerCallback();

    EXPECT_EQ (processor.syncPool.getNumThreads(), 1);
    finishSyncs (processor);

    const std::vector<std::string> expected { "GET /api/v1/me", "GET /api/v1/projects", "GET /api/v1/me",
                                              "GET /api/v1/projects", "GET /api/v1/me", "GET /api/v1/projects" };
    EXPECT_EQ (loggedPaths(), expected);
}

TEST_F (SyncSchedulingTest, LoginQueuesBothSyncsAndHidesThePopup)
{
    auto& processor = makeProcessor();
    processor.openLoginPopup();
    EXPECT_EQ (statusOf (processor, "showLoginPopup"), true);

    const auto token = service().issueToken (ServiceFixture::alice);
    processor.loginWithToken (token);
    EXPECT_EQ (statusOf (processor, "showLoginPopup"), false);
    EXPECT_EQ (processor.readUserToken(), juce::String (token));
    finishSyncs (processor);

    const std::vector<std::string> expected { "GET /api/v1/me", "GET /api/v1/projects" };
    EXPECT_EQ (loggedPaths(), expected);
    EXPECT_EQ (statusOf (processor, "logged"), true);

    // A new instance finds the stored token and syncs at once.
    service().clearRequests();
    auto& second = makeProcessor();
    finishSyncs (second);
    EXPECT_EQ (loggedPaths(), expected);
    EXPECT_EQ (statusOf (second, "logged"), true);
}

TEST_F (SyncSchedulingTest, DestroyingTheProcessorCutsAHangingRequestShort)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);

    Fault hanging;
    hanging.delayMs = 20000;
    service().setFault ("GET", "/api/v1/me", hanging);
    service().clearRequests();

    processor.timerCallback();
    processor.timerCallback();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return service().requestsTo ("GET", "/api/v1/me").size() == 1; }));

    // The bound the destructor promises: 250 ms per pool, then 5000 ms from the pool itself.
    constexpr juce::int64 destructorBoundMs = 250 + 250 + 5000;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processors.clear();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsed, (double) destructorBoundMs);
    pumpMessagesFor (100);

    // The queued jobs were dropped: nothing came after the hanging request.
    EXPECT_EQ (service().requests().size(), 1u);
}

TEST_F (SyncSchedulingTest, ALoginOrLogoutInOneInstanceReachesTheOthers)
{
    auto& first = makeProcessor();
    auto& second = makeProcessor();
    second.valueTreeState.state.setProperty (SessionProperties::selectedTrackId, "t-bound", nullptr);
    second.valueTreeState.state.setProperty (SessionProperties::userAccountId, "acc-1", nullptr);

    first.loginWithToken (service().issueToken (ServiceFixture::alice));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (second, "logged") == true; }));
    finishSyncs (first);
    finishSyncs (second);
    EXPECT_EQ (first.readUserToken(), second.readUserToken());
    EXPECT_EQ (statusOf (first, "logged"), true);

    // The other instance only ran a user sync; its projects come with its next tick.
    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/me").size(), 2u);
    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), 1u);

    first.logout();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (second, "logged") == false; }));
    drainMessages();
    EXPECT_EQ (second.readUserToken(), "");
    EXPECT_EQ (SessionProperties::readText (second.valueTreeState.state, SessionProperties::selectedTrackId), "t-bound");
    EXPECT_EQ (SessionProperties::readText (second.valueTreeState.state, SessionProperties::userAccountId), "acc-1");
}

TEST_F (SyncSchedulingTest, AnUnrelatedFileInTheSettingsFolderChangesNothing)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    service().clearRequests();
    const auto statusBefore = [&] { const juce::ScopedLock lock (processor.dataLock); return processor.sessionStatus; }();

    FolderProbe probe;
    processor.settingsWatcher.addListener (&probe);
    settingsFile().getSiblingFile ("unrelated.txt").replaceWithText ("hello");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.seen.contains ("unrelated.txt"); }));
    processor.settingsWatcher.removeListener (&probe);
    finishSyncs (processor);

    EXPECT_TRUE (service().requests().empty());
    const juce::ScopedLock lock (processor.dataLock);
    EXPECT_EQ (processor.sessionStatus, statusBefore);
}

TEST_F (SyncSchedulingTest, AnInstanceMadeBeforeTheSettingsFolderExistedDoesNotLearnOfALogin)
{
    home.path().getChildFile (".Volsnap").deleteRecursively();
    auto& early = makeProcessor();
    ASSERT_FALSE (settingsFile().getParentDirectory().isDirectory());

    auto& writer = makeProcessor();
    writer.loginWithToken (service().issueToken (ServiceFixture::alice));
    auto& late = makeProcessor();
    FolderProbe probe;
    late.settingsWatcher.addListener (&probe);

    // A change every watching instance sees; by the time the late one has, so would the early one.
    settingsFile().getSiblingFile ("marker").replaceWithText ("x");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.seen.contains ("marker"); }));
    late.settingsWatcher.removeListener (&probe);
    finishSyncs (writer);
    finishSyncs (early);

    EXPECT_EQ (statusOf (writer, "logged"), true);
    EXPECT_EQ (statusOf (early, "logged"), false);
    EXPECT_EQ (early.readUserToken(), "");
}

TEST_F (SyncSchedulingTest, InstancesInSeparateProcessesShareTheLogin)
{
    auto& processor = makeProcessor();
    processor.valueTreeState.state.setProperty (SessionProperties::selectedTrackId, "t-bound", nullptr);

    auto runPeer = [] (const juce::StringArray& arguments)
    {
        juce::ChildProcess peer;
        juce::StringArray command { VOLSNAP_SETTINGS_PEER };
        command.addArray (arguments);
        EXPECT_TRUE (peer.start (command));

        // This process must keep its message loop running to hear the peer's change.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! peer.isRunning(); }));
        const auto output = peer.readAllProcessOutput();
        EXPECT_EQ (peer.getExitCode(), 0u) << output;

        // Its report is the last line; JUCE may print its banner before it.
        return juce::StringArray::fromLines (output.trim()).strings.getLast().trim();
    };

    EXPECT_EQ (runPeer ({ "login", service().issueToken (ServiceFixture::alice) }), "logged=true");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (processor, "logged") == true; }));

    EXPECT_EQ (runPeer ({ "logout" }), "logged=false");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (processor, "logged") == false; }));
    drainMessages();
    EXPECT_EQ (SessionProperties::readText (processor.valueTreeState.state, SessionProperties::selectedTrackId), "t-bound");
}
