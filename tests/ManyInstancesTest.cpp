/*
 * Counts the requests that reach the reference service while several processors sync, load
 * pictures or come and go. Most tests log in with one instance, let the others find the stored
 * login, run rounds by calling timerCallback directly, wait for the work to finish and then count.
 * They also compare the state of the instances, since one shared answer may lead to different
 * results. Waiting before the service's log is cleared matters: otherwise requests from the setup
 * would be counted with those of the test.
 */
#include "helpers/ProcessorFixture.h"

#include <functional>
#include <random>

// Many instances in one process share the work behind their state: one request of each kind
// per login and round, the same threads, each picture file fetched once. Each instance still
// derives its own state from what is shared.

namespace
{
    constexpr const char* meRequest = "/api/v1/me";
    constexpr const char* projectsRequest = "/api/v1/projects";

    class ManyInstancesTest : public ProcessorTest
    {
    protected:
        /** Logs in once, then makes more instances that find the login in the settings. */
        std::vector<VolsnapPluginAudioProcessor*> loggedInInstances (int count)
        {
            // The first instance logs in before the others exist, so that they find the token in
            // the settings when they start.
            std::vector<VolsnapPluginAudioProcessor*> instances { &makeProcessor() };
            logIn (*instances.front(), ServiceFixture::alice);

            while (static_cast<int> (instances.size()) < count)
                instances.push_back (&makeProcessor());

            // Syncs begun at the start must be over before a test clears the log and counts.
            for (auto* instance : instances)
                finishSyncs (*instance);

            return instances;
        }

        size_t requestsTo (const char* path) { return service().requestsTo ("GET", path).size(); }

        // Writes the ids straight into the instance's state, with no undo manager. The account
        // decides whose track it is: for alice, "acc-1" is her own and "acc-2" counts as another
        // user's.
        static void bindTo (VolsnapPluginAudioProcessor& processor, const ReferenceService::DemoTrack& track, const char* account)
        {
            auto& state = processor.valueTreeState.state;
            state.setProperty (SessionProperties::userAccountId, account, nullptr);
            state.setProperty (SessionProperties::selectedProjectId, juce::String (track.projectId), nullptr);
            state.setProperty (SessionProperties::selectedVersionId, juce::String (track.versionId), nullptr);
            state.setProperty (SessionProperties::selectedTrackId, juce::String (track.trackId), nullptr);
        }

        static nlohmann::json projectsOf (VolsnapPluginAudioProcessor& processor)
        {
            // Background syncs can change the document, so it is copied under the lock. The
            // returned copy is complete before the lock is released, and the caller may use it
            // without holding the lock.
            const juce::ScopedLock lock (processor.dataLock);
            return processor.projectsData();
        }

#if JUCE_LINUX
        static int numThreadsOfProcess()
        {
            // Linux shows each thread of the process as one directory here.
            return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
        }
#endif
    };
} // namespace

TEST_F (ManyInstancesTest, ARoundOfEveryInstanceSendsOneRequestOfEachKind)
{
    constexpr int numInstances = 8;
    const auto instances = loggedInInstances (numInstances);
    service().clearRequests();

    // Each round ends before the next begins, so instances two to eight must take an answer that
    // has already arrived, not just join a request on its way.
    for (auto* instance : instances)
    {
        instance->timerCallback();
        finishSyncs (*instance);
    }

    EXPECT_EQ (requestsTo (meRequest), 1u);
    EXPECT_EQ (requestsTo (projectsRequest), 1u);

    for (auto* instance : instances)
    {
        EXPECT_EQ (statusOf (*instance, "logged"), true);
        EXPECT_EQ (statusOf (*instance, "userEmail"), ServiceFixture::alice);
        EXPECT_EQ (projectsOf (*instance), projectsOf (*instances.front()));
        EXPECT_GT (instance->lastSyncTime.toMilliseconds(), 0);
    }

    // The next round wants newer answers than those every instance has taken.
    for (auto* instance : instances)
        instance->timerCallback();

    // This time all rounds are started before the first wait, so instances may also meet while a
    // request is still running. Eight more rounds raise each count only from 1 to 2.
    for (auto* instance : instances)
        finishSyncs (*instance);

    EXPECT_EQ (requestsTo (meRequest), 2u);
    EXPECT_EQ (requestsTo (projectsRequest), 2u);
}

TEST_F (ManyInstancesTest, SyncNowAndOtherLoginsNeverTakeAnotherInstancesAnswer)
{
    struct Case
    {
        const char* name;
        const char* secondInstancesUser; ///< null: "Sync now" with the stored login
    };

    const Case cases[] = {
        { "Sync now asks the service itself", nullptr },
        { "another token asks for itself", ServiceFixture::bob },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Ends the instances of the case before, so that the new ones start with a login of their
        // own.
        processors.clear();
        const auto instances = loggedInInstances (2);
        service().clearRequests();

        // Leaves a fresh answer that an ordinary round of the second instance could take. What the
        // second instance does next must ask again and bring the count to 2.
        instances[0]->syncNow();
        finishSyncs (*instances[0]);
        ASSERT_EQ (requestsTo (meRequest), 1u);

        if (c.secondInstancesUser == nullptr)
            instances[1]->syncNow();
        else
            instances[1]->startUserSync (juce::String (service().issueToken (c.secondInstancesUser)));

        finishSyncs (*instances[1]);

        EXPECT_EQ (requestsTo (meRequest), 2u);
        EXPECT_EQ (statusOf (*instances[0], "userEmail"), ServiceFixture::alice);
        // Without a user of its own, the second instance keeps the stored login, which is alice's.
        EXPECT_EQ (statusOf (*instances[1], "userEmail"), c.secondInstancesUser != nullptr ? c.secondInstancesUser : ServiceFixture::alice);
    }
}

TEST_F (ManyInstancesTest, EachInstanceAppliesItsOwnRulesToTheSharedAnswers)
{
    const auto instances = loggedInInstances (3);
    auto& own = *instances[0];
    auto& foreign = *instances[1];
    auto& missing = *instances[2];

    const auto demo = service().demoTrackOf (ServiceFixture::alice);
    bindTo (own, demo, "acc-1");
    bindTo (foreign, demo, "acc-2");
    // Only the project id is replaced; the version and track ids are still those of the demo
    // track.
    bindTo (missing, { "project-nobody-has", demo.versionId, demo.trackId }, "acc-1");
    service().clearRequests();
    // Times count whole milliseconds. The pause puts roundStart after the sync times of the setup,
    // so that the strict comparison at the end cannot meet an equal value.
    juce::Thread::sleep (2);
    const auto roundStart = juce::Time::getCurrentTime();

    for (auto* instance : instances)
    {
        instance->timerCallback();
        finishSyncs (*instance);
    }

    EXPECT_EQ (requestsTo (meRequest), 1u);
    EXPECT_EQ (statusOf (own, "fromAnotherUser"), false);
    EXPECT_EQ (statusOf (foreign, "fromAnotherUser"), true);
    EXPECT_EQ (statusOf (missing, "fromAnotherUser"), false);

    // Another user's track fetches no projects; the missing project is asked for by its instance alone.
    EXPECT_EQ (requestsTo (projectsRequest), 1u);
    EXPECT_EQ (requestsTo ("/api/v1/projects/project-nobody-has"), 1u);
    EXPECT_GE (own.lastSyncTime, roundStart);
    // The instance whose project was not found keeps its earlier sync time, although it took the
    // same shared answers as the others.
    EXPECT_LT (missing.lastSyncTime, roundStart);
}

TEST_F (ManyInstancesTest, InstancesHoldTheSharedProjectsDocumentAndAMergeStaysWithItsInstance)
{
    const auto instances = loggedInInstances (4);
    auto& merging = *instances[3];
    const auto demo = service().demoTrackOf (ServiceFixture::alice);
    // The service answers for "p9" on its own address while its list does not contain it. The
    // bound instance has to fetch it separately and merge it into its projects.
    service().setProjectAnswer ("p9", R"({"title":"Nine","versions":{}})");
    bindTo (merging, { "p9", demo.versionId, demo.trackId }, "acc-1");
    service().clearRequests();

    // A list none of the others has taken yet, which their rounds then take.
    instances[0]->syncNow();
    finishSyncs (*instances[0]);

    // The first instance sits this round out. It has already taken the new list, so its own round
    // would ask for a newer one and spoil the count.
    for (auto* instance : instances)
        if (instance != instances[0])
            instance->timerCallback();

    for (auto* instance : instances)
        finishSyncs (*instance);

    ASSERT_EQ (requestsTo (projectsRequest), 1u);

    auto documentOf = [] (VolsnapPluginAudioProcessor& processor) {
        const juce::ScopedLock lock (processor.dataLock);
        return processor.catalogue.sharedDocument();
    };

    // One document for the instances that took the list as it is, not a copy each.
    EXPECT_EQ (documentOf (*instances[0]), documentOf (*instances[1]));
    EXPECT_EQ (documentOf (*instances[0]), documentOf (*instances[2]));
    // The merge needs a document of its own; written into the shared one, "p9" would show up in
    // the other instances.
    EXPECT_NE (documentOf (merging), documentOf (*instances[0]));

    EXPECT_TRUE (projectsOf (merging).at ("projects").contains ("p9"));
    EXPECT_FALSE (projectsOf (*instances[0]).at ("projects").contains ("p9"));

    // With "p9" taken out again the rest must equal the shared list, so the merge has added one
    // project and changed nothing else.
    auto withoutMerged = projectsOf (merging);
    withoutMerged["projects"].erase ("p9");
    EXPECT_EQ (withoutMerged, projectsOf (*instances[0]));
}

TEST_F (ManyInstancesTest, InstancesShareThreadsAndTheLastOneEndsThem)
{
    auto& first = makeProcessor();
    logIn (first, ServiceFixture::alice);
    auto& second = makeProcessor();
    finishSyncs (second);

    // The addresses are compared, so both instances must use the very same objects and not equal
    // ones.
    EXPECT_EQ (&first.sharedWork.get(), &second.sharedWork.get());
    EXPECT_EQ (&first.settingsWatcher, &second.settingsWatcher);

#if JUCE_LINUX
    // Taken after both instances have finished their syncs, as the baseline for the 14 further
    // instances, 16 in all, which must not add a thread.
    const auto threadsOfTwo = numThreadsOfProcess();

    for (int i = 0; i < 14; ++i)
        finishSyncs (makeProcessor());

    EXPECT_EQ (numThreadsOfProcess(), threadsOfTwo);

    // Destroys all instances, so first and second must not be used from here on. The thread count
    // is polled because the system may list an ending thread a little longer.
    processors.clear();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return numThreadsOfProcess() < threadsOfTwo; }));
#endif
}

TEST_F (ManyInstancesTest, InstancesBoundToTheSameTrackFetchEachPictureOnce)
{
    const auto instances = loggedInInstances (3);
    const auto demo = service().demoTrackOf (ServiceFixture::alice);

    for (auto* instance : instances)
        bindTo (*instance, demo, "acc-1");

    for (auto* instance : instances)
        refreshPicturesAndWait (*instance);

    const auto requests = service().requests();
    // The log is not cleared in this test, so fetches made during the setup count too.
    std::map<std::string, int> fetchesOfFile;

    // Searching backwards from position 0 can only match at the start of the path, which makes
    // this a prefix test.
    for (const auto& request : requests)
        if (request.path.rfind ("/files/", 0) == 0)
            ++fetchesOfFile[request.path];

    ASSERT_FALSE (fetchesOfFile.empty());

    for (const auto& [path, fetches] : fetchesOfFile)
        EXPECT_EQ (fetches, 1) << path;

    for (auto* instance : instances)
    {
        EXPECT_GT (instance->numPicturesWithImage(), 0);
        EXPECT_EQ (instance->pictureOrder, instances.front()->pictureOrder);
    }
}

TEST_F (ManyInstancesTest, AFileThatFailsIsAskedForOnceARoundForAllInstances)
{
    constexpr int numInstances = 8;
    const auto instances = loggedInInstances (numInstances);
    const auto demo = service().demoTrackOf (ServiceFixture::alice);

    // The first plug-in-size file the projects list points to no longer answers.
    std::string failingAddress;
    // A std::function is used because the search calls itself for nested values. It walks objects
    // and arrays depth first, and the check for an empty address keeps the first match.
    const std::function<void (const nlohmann::json&)> findFile = [&] (const nlohmann::json& value) {
        if (value.is_object() && value.contains ("plugin") && value["plugin"].is_string() && failingAddress.empty())
            failingAddress = value["plugin"].get<std::string>();

        if (value.is_structured())
            for (const auto& member : value)
                findFile (member);
    };
    findFile (projectsOf (*instances.front()));
    ASSERT_FALSE (failingAddress.empty());
    // The address in the list is absolute, while faults and the request log go by path, so the
    // service's base is cut off.
    const auto failingPath = failingAddress.substr (service().baseUrl().size());

    ReferenceService::Fault notFound;
    notFound.status = 404;
    service().setFault ("GET", failingPath, notFound);

    // The instances go one after another, so the seven after the first must accept a failure that
    // is already known; otherwise the count would reach 8.
    for (auto* instance : instances)
    {
        bindTo (*instance, demo, "acc-1");
        refreshPicturesAndWait (*instance);
    }

    EXPECT_EQ (service().requestsTo ("GET", failingPath).size(), 1u);

    // Each instance's next round tries the file again: one of them asks, the others take its answer.
    for (auto* instance : instances)
    {
        instance->timerCallback();
        finishSyncs (*instance);
        refreshPicturesAndWait (*instance);
    }

    EXPECT_EQ (service().requestsTo ("GET", failingPath).size(), 2u);

    for (auto* instance : instances)
    {
        // Each instance records the failure for itself, and the one broken file must not keep the
        // other pictures from loading.
        EXPECT_TRUE (instance->downloadFailed (juce::String (failingAddress)));
        EXPECT_GT (instance->numPicturesWithImage(), 0);
    }
}

TEST_F (ManyInstancesTest, AFullSizePictureIsFetchedOnceWhileTheProcessKeepsIt)
{
    const auto instances = loggedInInstances (3);
    const auto demo = service().demoTrackOf (ServiceFixture::alice);

    for (auto* instance : instances)
    {
        bindTo (*instance, demo, "acc-1");
        refreshPicturesAndWait (*instance);
    }

    ASSERT_FALSE (instances.front()->pictureOrder.isEmpty());
    const auto pictureId = instances.front()->pictureOrder[0];
    const auto address = instances.front()->pictures.fullSizeAddressOf (pictureId);
    ASSERT_TRUE (address.isNotEmpty());
    const auto path = address.substring (juce::String (service().baseUrl()).length()).toStdString();

    const auto holdsFullSize = [&] (VolsnapPluginAudioProcessor& instance) { return instance.fullSizeImageOf (pictureId).has_value(); };

    // Sends every request before the first wait, so that the askers overlap. The wait needs both
    // an idle pool and the image, since a pool without jobs alone does not show that the picture
    // has arrived. A failed ASSERT leaves only this lambda.
    const auto fetchFullSize = [&] (const std::vector<VolsnapPluginAudioProcessor*>& askers) {
        for (auto* instance : askers)
            instance->requestFullSizePicture (pictureId);

        for (auto* instance : askers)
            ASSERT_TRUE (pumpMessagesUntil ([&] { return instance->picturePool.getNumJobs() == 0 && holdsFullSize (*instance); }));
    };

    // Asked for by every instance at once, and later by one more: one download, one image.
    fetchFullSize ({ instances[0], instances[1] });
    fetchFullSize ({ instances[2] });
    EXPECT_EQ (service().requestsTo ("GET", path).size(), 1u);

    // JUCE images are equal when they refer to the same pixel data, so this shows one shared image
    // and not three alike.
    for (auto* instance : instances)
        EXPECT_EQ (*instance->fullSizeImageOf (pictureId), *instances.front()->fullSizeImageOf (pictureId));

    // The process's full-size cache keeps it when no instance holds it any more.
    for (auto* instance : instances)
        instance->clearPictures();

    // The instances are bound and refreshed again so that they know the picture's id, which the
    // request below goes by.
    for (auto* instance : instances)
    {
        bindTo (*instance, demo, "acc-1");
        refreshPicturesAndWait (*instance);
    }

    fetchFullSize ({ instances[1] });
    // The count is still 1 although the instances had dropped their pictures, so the image came
    // from memory.
    EXPECT_EQ (service().requestsTo ("GET", path).size(), 1u);
}

TEST_F (ManyInstancesTest, InstancesComeAndGoAtRandomWhileRoundsRun)
{
    constexpr int numSteps = 120;
    constexpr int mostInstances = 12;

    auto& first = makeProcessor();
    logIn (first, ServiceFixture::alice);
    const auto demo = service().demoTrackOf (ServiceFixture::alice);

    // Answers take a while, so that instances go while syncs and downloads are on their way.
    ReferenceService::Fault slow;
    // Short enough for the pauses between steps, which last 0 to 29 ms, to end sometimes before
    // and sometimes after an answer.
    slow.delayMs = 20;
    service().setFault ("GET", meRequest, slow);
    service().setFault ("GET", projectsRequest, slow);

    // A fixed seed repeats the same numbers in each run, so the choice of steps can be reproduced;
    // the timing of threads can still differ.
    std::mt19937 random (19u);
    // Gives an index from 0 to count - 1. The count must not be 0, because the subtraction would
    // wrap round to the largest size_t; hence the checks for an empty list below.
    auto pick = [&] (size_t count) { return std::uniform_int_distribution<size_t> (0, count - 1) (random); };

    for (int step = 0; step < numSteps; ++step)
    {
        // Values 3 and 4 both reach the default branch, so rounds come up in two of five steps and
        // each other action in one.
        switch (pick (5))
        {
            case 0:
                // With 12 instances the step adds none. Otherwise either way of watching the
                // settings folder is equally likely, so both kinds run side by side.
                if (processors.size() < static_cast<size_t> (mostInstances))
                    makeProcessor (pick (2) == 0 ? FolderEventSource::Kind::native : FolderEventSource::Kind::polling);
                break;

            case 1:
                // Any instance may go, the one that logged in included, so first is not used after
                // the loop starts. Later instances rely on the login kept in the settings.
                if (! processors.empty())
                    processors.erase (processors.begin() + static_cast<std::ptrdiff_t> (pick (processors.size())));
                break;

            case 2:
                if (! processors.empty())
                {
                    auto& instance = *processors[pick (processors.size())];
                    bindTo (instance, demo, "acc-1");
                    instance.refreshPictures();
                }
                break;

            default:
                // About half the instances start a round together, and nobody waits for them, so
                // the next step may remove one in the middle of its sync.
                for (auto& instance : processors)
                    if (pick (2) == 0)
                        instance->timerCallback();
                break;
        }

        pumpMessagesFor (static_cast<int> (pick (30)));
    }

    service().clearFaults();
    // The random steps may have removed every instance. This one makes sure that there is
    // something to check and gives the final comparison its reference.
    auto& last = makeProcessor();

    // Leftover syncs and downloads must end before the log is cleared, or they would add to the
    // counts of the final round.
    for (auto& instance : processors)
        finishBackgroundWork (*instance);

    service().clearRequests();

    for (auto& instance : processors)
        instance->timerCallback();

    for (auto& instance : processors)
        finishSyncs (*instance);

    // However many instances are left, the final round must cost one request of each kind, as it
    // did before the instances came and went.
    EXPECT_EQ (requestsTo (meRequest), 1u);
    EXPECT_EQ (requestsTo (projectsRequest), 1u);

    for (auto& instance : processors)
    {
        EXPECT_EQ (statusOf (*instance, "logged"), true);
        EXPECT_EQ (projectsOf (*instance), projectsOf (last));
    }
}
