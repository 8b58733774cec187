/*
 * Checks when processors request the signed-in user (GET /api/v1/me) and the projects (GET
 * /api/v1/projects), and how a login or logout travels between instances through the settings
 * folder. A test starts work with timerCallback(), loginWithToken() or logout(), then pumps
 * messages or finishes the syncs, and finally compares the requests logged by the reference
 * service and the processor's status. Faults set on the service slow down or hold an answer, so
 * that queued work can be observed while a request is still running. The request log is shared by
 * all instances of a test, so it is cleared after the setup login wherever counts matter.
 */
#include "helpers/ProcessorFixture.h"

#include <sys/stat.h>

namespace
{
    using Fault = ReferenceService::Fault;

    class SyncSchedulingTest : public ProcessorTest
    {
    protected:
        juce::File settingsFile() const { return home.path().getChildFile (".Volsnap").getChildFile ("Volsnap.ini"); }

        // Octal 0700: read, write and enter for the owner, nothing for group and others.
        static constexpr int ownerOnly = 0700;

        // Masks off the file type bits that st_mode also carries, so the result compares directly
        // with ownerOnly. A failed stat gives -1, which no masked mode can equal, so a missing
        // folder fails the comparison.
        static int permissionsOf (const juce::File& file)
        {
            constexpr int permissionBits = 0777;
            struct stat status
            {};
            return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? int (status.st_mode & permissionBits) : -1;
        }

        // Turns each logged request into text such as "GET /api/v1/me", in the order of the
        // service's log, so that one vector comparison checks order, number and absence of extra
        // requests together.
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
    // The login has run syncs of its own; without this they would stand in front of the expected
    // list.
    service().clearRequests();

    // Slow answers: a second thread, or a reordering, would show in the log. Each press
    // comes once the previous pair has started, so that it queues a pair of its own behind
    // the running one instead of repeating syncs that still wait.
    Fault slow;
    slow.delayMs = 300;
    service().setFault ("GET", "/api/v1/projects", slow);

    for (size_t press = 1; press <= 3; ++press)
    {
        processor.timerCallback();
        // Waiting for projects request number `press` shows that this pair's second half is
        // already running, so the next tick finds nothing waiting and queues a full pair.
        ASSERT_TRUE (receivedRequests ("GET", "/api/v1/projects", press));
    }

    // Order in the log follows from the pool having one thread; with two, the delayed projects
    // answer would let the next user request overtake it.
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

    // The login is the instance's once it is in the file, and syncs then.
    finishSyncs (processor);
    // Read only after the syncs are finished, since the token is not promised to be in the file as
    // soon as loginWithToken() returns.
    EXPECT_EQ (processor.readUserToken(), juce::String (token));

    const std::vector<std::string> expected { "GET /api/v1/me", "GET /api/v1/projects" };
    EXPECT_EQ (loggedPaths(), expected);
    EXPECT_EQ (statusOf (processor, "logged"), true);

    // A new instance finds the stored token and syncs at once, from the answers the
    // process has just had for it.
    service().clearRequests();
    auto& second = makeProcessor();
    finishSyncs (second);
    EXPECT_TRUE (loggedPaths().empty());
    EXPECT_EQ (statusOf (second, "logged"), true);
}

TEST_F (SyncSchedulingTest, DestroyingTheProcessorCutsAHangingRequestShort)
{
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);

    Fault hanging;
    // Far longer than the 5500 ms bound below, so a destructor that waited for the answer would
    // clearly fail the test.
    hanging.delayMs = 20000;
    service().setFault ("GET", "/api/v1/me", hanging);
    service().clearRequests();

    // The first tick supplies the request that hangs, the second leaves further jobs behind it for
    // the destructor to drop.
    processor.timerCallback();
    processor.timerCallback();
    // The request must have reached the service before the destruction starts; otherwise the test
    // would measure the removal of jobs that never ran.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return service().requestsTo ("GET", "/api/v1/me").size() == 1; }));

    // The bound the destructor promises: 250 ms per pool, then 5000 ms from the pool itself.
    constexpr juce::int64 destructorBoundMs = 250 + 250 + 5000;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroys the instance, so the reference `processor` must not be used from here on.
    processors.clear();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsed, (double) destructorBoundMs);
    // Gives a job that wrongly survived the time to send its request before the log is counted.
    pumpMessagesFor (100);

    // The queued jobs were dropped: nothing came after the hanging request.
    EXPECT_EQ (service().requests().size(), 1u);
}

// Repeats the login and logout test for each way of hearing about folder changes, native and
// polling, because instances depend on that source to notice each other.
class SettingsSourceTest : public SyncSchedulingTest,
                           public testing::WithParamInterface<FolderEventSource::Kind>
{
};

INSTANTIATE_TEST_SUITE_P (EachFolderSource,
                          SettingsSourceTest,
                          testing::Values (FolderEventSource::Kind::native, FolderEventSource::Kind::polling),
                          [] (const auto& info) { return info.param == FolderEventSource::Kind::native ? "native" : "polling"; });

TEST_P (SettingsSourceTest, ALoginOrLogoutInOneInstanceReachesTheOthers)
{
    auto& first = makeProcessor (GetParam());
    auto& second = makeProcessor (GetParam());
    // A track binding that belongs to the second instance's own state; the checks at the end show
    // that a logout elsewhere leaves it alone.
    second.valueTreeState.state.setProperty (SessionProperties::selectedTrackId, "t-bound", nullptr);
    second.valueTreeState.state.setProperty (SessionProperties::userAccountId, "acc-1", nullptr);

    first.loginWithToken (service().issueToken (ServiceFixture::alice));
    // Nothing calls the second instance directly: its status can change only after it has noticed
    // the first one's write to the settings.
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
    // Lets messages still under way after the status change be handled, so that a late change to
    // the binding would be seen by the checks below.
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
    // The lambda copies the status under dataLock and releases the lock on return, so it is not
    // held during the message pumping that follows.
    const auto statusBefore = [&] { const juce::ScopedLock lock (processor.dataLock); return processor.sessionStatus; }();

    FolderProbe probe;
    processor.settingsWatcher.addListener (&probe);
    settingsFile().getSiblingFile ("unrelated.txt").replaceWithText ("hello");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.seen.contains ("unrelated.txt"); }));
    // The probe is a local while the processor lives on in the fixture, so the watcher must forget
    // it before the test returns.
    processor.settingsWatcher.removeListener (&probe);
    finishSyncs (processor);

    EXPECT_TRUE (service().requests().empty());
    const juce::ScopedLock lock (processor.dataLock);
    EXPECT_EQ (processor.sessionStatus, statusBefore);
}

TEST_F (SyncSchedulingTest, TheFirstLoginOnAMachineReachesInstancesOpenedBeforeIt)
{
    struct Case
    {
        const char* name;
        bool folderExists;
    };

    const Case cases[] = {
        { "no settings folder yet", false },
        { "settings folder present", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Instances of the previous case go first, so that none still watches the folder or writes
        // to it while it is deleted.
        processors.clear();
        settingsFile().getParentDirectory().deleteRecursively();

        if (c.folderExists)
            settingsFile().getParentDirectory().createDirectory();

        auto& early = makeProcessor();
        ASSERT_TRUE (settingsFile().getParentDirectory().isDirectory());
        // Expected in both cases: a folder that was there beforehand, made with default
        // permissions, must end up closed to others just like one the processor creates.
        EXPECT_EQ (permissionsOf (settingsFile().getParentDirectory()), ownerOnly);

        auto& writer = makeProcessor();
        const auto token = service().issueToken (ServiceFixture::alice);
        writer.loginWithToken (token);

        // The early instance began watching before any settings file existed, and must still
        // notice the file's first appearance.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (early, "logged") == true; }));
        EXPECT_EQ (early.readUserToken(), juce::String (token));
        finishSyncs (writer);
        finishSyncs (early);
    }
}

TEST_F (SyncSchedulingTest, ASyncThatStillWaitsIsNotQueuedAgain)
{
    struct Case
    {
        const char* heldPath;
        // With the user sync held, the first tick leaves a projects sync waiting and later ticks
        // add one user sync: 2 user and 1 projects requests. With the projects sync held, its user
        // sync is already done, and one of each queues behind it: 2 and 2.
        size_t userRequests, projectsRequests;
    };

    // While one sync hangs, every further tick could only repeat the syncs waiting behind it:
    // one user sync and one projects sync wait at most.
    const Case cases[] = {
        { "/api/v1/me", 2, 1 },
        { "/api/v1/projects", 2, 2 },
    };

    constexpr int ticksWhileHanging = 5;
    // One running job and at most one waiting job of each kind, however many ticks come. Without
    // the check for waiting jobs, five ticks would add ten.
    constexpr int runningAndWaiting = 3;

    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.heldPath);
        service().clearRequests();
        service().setFault ("GET", c.heldPath, heldAnswer());

        processor.timerCallback();
        ASSERT_TRUE (receivedRequests ("GET", c.heldPath));

        for (int tick = 0; tick < ticksWhileHanging; ++tick)
            processor.timerCallback();

        EXPECT_EQ (processor.syncPool.getNumJobs(), runningAndWaiting);

        finishSyncs (processor);
        service().clearFaults();
        EXPECT_EQ (service().requestsTo ("GET", "/api/v1/me").size(), c.userRequests);
        EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), c.projectsRequests);
        EXPECT_EQ (statusOf (processor, "logged"), true);
    }
}

TEST_F (SyncSchedulingTest, InstancesInSeparateProcessesShareTheLogin)
{
    auto& processor = makeProcessor();
    processor.valueTreeState.state.setProperty (SessionProperties::selectedTrackId, "t-bound", nullptr);

    // The processor under test never logs in or out itself; both changes have to reach it through
    // the settings that the peer writes.
    EXPECT_EQ (runSettingsPeer ({ "login", service().issueToken (ServiceFixture::alice) }), "logged=true");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (processor, "logged") == true; }));

    EXPECT_EQ (runSettingsPeer ({ "logout" }), "logged=false");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (processor, "logged") == false; }));
    drainMessages();
    EXPECT_EQ (SessionProperties::readText (processor.valueTreeState.state, SessionProperties::selectedTrackId), "t-bound");
}
