/*
 * Tests the processor's projects sync against a test service: when it asks for the list, how it
 * merges in a bound project the list lacks, and how it reports the outcome. A typical case logs
 * in, primes the documents with a marker, runs the sync to its end, then reads the service's
 * recorded requests, the stored document, the status flag and the trigger property. Documents and
 * sync time are shared with the sync and are touched under dataLock. The transport reaches the
 * sync through processBlock, so a block must run before a transport state counts.
 */
#include "helpers/ProcessorFixture.h"
#include "sync/ProjectsSyncResult.h"

namespace
{
    using Fault = ReferenceService::Fault;

    // The account whose list the service serves in the merge test; the same id marks "the owner's
    // track" in the first test.
    const std::string account = "acc-1";

    // Beyond the record's age limit, for a scheduler that wakes late.
    constexpr int staleMarginMs = 200;
    // Lists p1 but not p9, so binding p9 makes the sync fetch that project by itself.
    const std::string listWithP1 = R"({"projects":{"p1":{"title":"One","versions":{}}}})";
    const std::string projectP9 = R"({"title":"Nine","versions":{"v1":{"title":"V","tracks":{}}}})";

    /** A host's audio thread: before every block it writes the transport into its play head,
        which nothing else may touch meanwhile, and then runs the block, as a VST3 wrapper does. */
    class AudioThread : private juce::Thread
    {
    public:
        AudioThread (VolsnapPluginAudioProcessor& processorToUse, bool isPlaying, bool isRecording) :
            juce::Thread ("Host audio"),
            processor (processorToUse),
            playing (isPlaying),
            recording (isRecording)
        {
            // Started in the constructor's body, when playHead and blocks are already initialised,
            // since run() uses them at once.
            startThread();
        }

        // The thread must end before this class's members are destroyed; the base destructor would
        // run too late for that. Stopping a second time after an explicit stop() does no harm.
        ~AudioThread() override { stop(); }

        /** The host stops calling processBlock, as for a disabled track. */
        void stop() { stopThread (stopLimitMs); }

        int numBlocks() const { return blocks.load(); }

    private:
        // The position has no lock and is written before every block. Code that called getPosition
        // from another thread would race with those writes.
        class HostPlayHead : public juce::AudioPlayHead
        {
        public:
            juce::Optional<PositionInfo> getPosition() const override { return position; }
            PositionInfo position;
        };

        void run() override
        {
            constexpr int channels = 2, samples = 64, blockIntervalMs = 1;
            juce::AudioBuffer<float> buffer (channels, samples);
            juce::MidiBuffer midi;

            while (! threadShouldExit())
            {
                playHead.position.setIsPlaying (playing);
                playHead.position.setIsRecording (recording);
                // Time advances by one block each round: after 3 finished blocks it is 3 * 64 =
                // 192 samples.
                playHead.position.setTimeInSamples (samples * static_cast<juce::int64> (blocks.load()));
                processor.setPlayHead (&playHead);
                processor.processBlock (buffer, midi);
                // Counted after processBlock returns, so numBlocks() > 0 means the processor has
                // seen this transport at least once. Atomic because the test's thread reads it
                // meanwhile.
                ++blocks;
                juce::Thread::sleep (blockIntervalMs);
            }
        }

        static constexpr int stopLimitMs = 5000;

        VolsnapPluginAudioProcessor& processor;
        const bool playing, recording;
        HostPlayHead playHead;
        std::atomic<int> blocks { 0 };
    };

    class ProjectsSyncTest : public ProcessorTest
    {
    protected:
        ProjectsSyncTest() :
            processor (makeProcessor()) {}

        void bindProject (const juce::String& id)
        {
            // The null argument means no undo manager, so the change is not undoable.
            processor.valueTreeState.state.setProperty (SessionProperties::selectedProjectId, id, nullptr);
        }

        void runProjectsSync()
        {
            processor.startProjectsSync();
            finishSyncs (processor);
        }

        /** Something to tell a kept document from a replaced one. */
        void primeDocuments (bool projectNotFound)
        {
            // One lock spans both writes, so a sync can't see the new document together with the
            // old flag.
            const juce::ScopedLock lock (processor.dataLock);
            // The nested braces build {"projects":{"old":null}}. The service never lists "old", so
            // its presence later means the document was kept.
            processor.setProjectsData ({ { "projects", { { "old", nullptr } } } });
            processor.sessionStatus["status"]["selectedProjectNotFound"] = projectNotFound;
        }

        // Returns a copy made while the lock is held, so callers can compare it without holding
        // the lock themselves.
        nlohmann::json projectsData()
        {
            const juce::ScopedLock lock (processor.dataLock);
            return processor.projectsData();
        }

        juce::int64 lastSyncTime()
        {
            const juce::ScopedLock lock (processor.dataLock);
            // A default-constructed juce::Time gives 0 here, which the tests read as "no sync has
            // completed".
            return processor.lastSyncTime.toMilliseconds();
        }

        VolsnapPluginAudioProcessor& processor;
    };
}

TEST_F (ProjectsSyncTest, RunsOnlyForTheLoggedInOwnerWhileTheHostIsStopped)
{
    SwitchablePlayHead playHead;
    processor.setPlayHead (&playHead);

    struct Case
    {
        const char* name;
        bool logIn, playing, recording;
        // Written to the session as the track's account; an empty string stands for a track bound
        // to nobody, which may sync.
        const char* boundAccount;
        bool requested;
    };

    const Case cases[] = {
        { "not logged in", false, false, false, "", false },
        { "host playing", true, true, false, "", false },
        { "host recording", true, false, true, "", false },
        { "another user's track", true, false, false, "acc-2", false },
        { "the owner's track", true, false, false, "acc-1", true },
        { "no track bound", true, false, false, "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.valueTreeState.state.setProperty (SessionProperties::userAccountId, c.boundAccount, nullptr);
        // All cases share this play head, so the flags of the previous case are cleared before the
        // next login.
        playHead.playing = false;
        playHead.recording = false;

        if (c.logIn)
            logIn (processor, ServiceFixture::alice);
        else
            processor.resetUser();

        playHead.playing = c.playing;
        playHead.recording = c.recording;
        // Changing the play head's flags is not enough: the sync goes by what the last processed
        // block saw.
        playBlock (processor, &playHead);
        primeDocuments (false);
        // Replaces a "projects_data" left by an earlier case, so finding that value afterwards
        // proves that this sync wrote it.
        processor.valueTreeState.state.setProperty (SessionProperties::trigger, 1, nullptr);
        // Drops the requests made by the login, so only those of the sync are counted.
        service().clearRequests();

        runProjectsSync();

        EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), c.requested ? 1u : 0u);
        // A sync that ran replaces the document and the marker goes; one that was held back leaves
        // it. The first test keeps the lookup from running on a document without "projects".
        EXPECT_EQ (projectsData().contains ("projects") && projectsData()["projects"].contains ("old"), ! c.requested);
        EXPECT_EQ (triggerOf (processor) == juce::var ("projects_data"), c.requested);
    }

    // The play head is local to this test while the processor belongs to the fixture, so the
    // pointer must not outlive it.
    processor.setPlayHead (nullptr);
}

TEST_F (ProjectsSyncTest, ReadsTheTransportAsTheAudioThreadLastSawIt)
{
    struct Case
    {
        const char* name;
        bool playing, recording, blocksGoOn;
        bool requested;
    };

    const Case cases[] = {
        { "playing", true, false, true, false },
        { "recording", false, true, true, false },
        { "stopped", false, false, true, true },
        { "playing, then the host stops processing", true, false, false, true },
    };

    logIn (processor, ServiceFixture::alice);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service().clearRequests();

        // Created anew for each case and stopped by its destructor at the end of the round, so two
        // audio threads never drive the processor at once.
        AudioThread audio (processor, c.playing, c.recording);
        // Waits for a first block; otherwise the sync could judge by the transport record of the
        // previous case.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return audio.numBlocks() > 0; }));

        if (! c.blocksGoOn)
        {
            // A track disabled while playing: its last record grows old and stops counting.
            audio.stop();
            // The wait starts only after the thread has stopped, because each further block would
            // renew the record.
            juce::Thread::sleep (static_cast<int> (TransportRecord::staleAfterMs) + staleMarginMs);
        }

        // The sync reads the transport while the audio thread goes on writing it.
        runProjectsSync();
        EXPECT_EQ (service().requestsTo ("GET", "/api/v1/projects").size(), c.requested ? 1u : 0u);
    }
}

TEST_F (ProjectsSyncTest, StoresTheListAndMergesAMissingBoundProject)
{
    logIn (processor, ServiceFixture::alice);

    const auto list = nlohmann::json::parse (listWithP1);
    const auto project = nlohmann::json::parse (projectP9);
    const nlohmann::json kept = { { "projects", { { "old", nullptr } } } };
    // Builds the expected document. The id is used as a literal key, so "a/b" is one entry and not
    // a path of two.
    auto listWith = [&] (const std::string& id) {
        auto merged = list;
        merged["projects"][id] = project;
        return merged;
    };

    // Status 200 with a body that isn't JSON passes a check of the status alone and fails only
    // when parsed.
    Fault html;
    html.status = 200;
    html.body = Fault::Body::html;
    Fault notFound;
    notFound.status = 404;

    // Pasted unescaped into the text of a JSON patch, this id would close the path string and add
    // an operation that removes p1. It must end up as an ordinary key, with p1 still there.
    const std::string hostileId = R"(p1","value":{}},{"op":"remove","path":"/projects/p1)";

    struct Case
    {
        const char* name;
        std::optional<Fault> listFault;
        std::string listBody;
        std::string boundId;
        // Body and status served for the bound project. Having a value also means that exactly one
        // request for it is expected; nullopt means none.
        std::optional<std::pair<std::string, int>> projectAnswer;
        bool primedNotFound;
        nlohmann::json expectedDocument;
        bool expectedNotFound, synced, announced;
    };

    // A 404 for the list changes nothing and stays unannounced, while an unusable list keeps the
    // document but sets the flag and is announced. When only the bound project fails, the fresh
    // list is still stored without it: a 404 leaves the flag as primed, true or false, and an
    // unusable body sets it. Neither counts as synced. A bound project listed as null is fetched
    // like a missing one.
    const Case cases[] = {
        { "list 404", notFound, listWithP1, "", std::nullopt, false, kept, false, false, false },
        { "list is an HTML page", html, listWithP1, "", std::nullopt, false, kept, true, false, true },
        { "list is not an object", std::nullopt, "[1,2]", "", std::nullopt, false, kept, true, false, true },
        { "projects is not an object", std::nullopt, R"({"projects":[]})", "", std::nullopt, false, kept, true, false, true },
        { "no project bound", std::nullopt, listWithP1, "", std::nullopt, true, list, false, true, true },
        { "bound project listed", std::nullopt, listWithP1, "p1", std::nullopt, true, list, false, true, true },
        { "bound project fetched", std::nullopt, listWithP1, "p9", std::make_pair (projectP9, 200), true,
          listWith ("p9"), false, true, true },
        { "bound project listed as null, fetched", std::nullopt, R"({"projects":{"p1":{"title":"One","versions":{}},"p9":null}})",
          "p9", std::make_pair (projectP9, 200), false, listWith ("p9"), false, true, true },
        { "list without projects, bound project fetched", std::nullopt, "{}", "p9", std::make_pair (projectP9, 200), false, { { "projects", { { "p9", project } } } }, false, true, true },
        { "bound project 404, flag stays true", std::nullopt, listWithP1, "p9", std::make_pair (std::string ("{}"), 404), true,
          list, true, false, true },
        { "bound project 404, flag stays false", std::nullopt, listWithP1, "p9", std::make_pair (std::string ("{}"), 404), false,
          list, false, false, true },
        { "bound project not JSON", std::nullopt, listWithP1, "p9", std::make_pair (std::string ("<html>"), 200), false,
          list, true, false, true },
        { "bound project not an object", std::nullopt, listWithP1, "p9", std::make_pair (std::string ("[]"), 200), false,
          list, true, false, true },
        { "id with a slash", std::nullopt, listWithP1, "a/b", std::make_pair (projectP9, 200), true, listWith ("a/b"),
          false, true, true },
        { "id with a tilde", std::nullopt, listWithP1, "x~1y", std::make_pair (projectP9, 200), true, listWith ("x~1y"),
          false, true, true },
        { "id with a double quote", std::nullopt, listWithP1, "q\"uote", std::make_pair (projectP9, 200), true,
          listWith ("q\"uote"), false, true, true },
        { "id that would be JSON", std::nullopt, listWithP1, hostileId, std::make_pair (projectP9, 200), true,
          listWith (hostileId), false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fault set for one case would otherwise still answer the next.
        service().clearFaults();
        service().setProjectsDocument (account, c.listBody);

        if (c.listFault.has_value())
            service().setFault ("GET", "/api/v1/projects", *c.listFault);

        if (c.projectAnswer.has_value())
            service().setProjectAnswer (c.boundId, c.projectAnswer->first, c.projectAnswer->second);

        bindProject (juce::String::fromUTF8 (c.boundId.c_str()));
        primeDocuments (c.primedNotFound);
        {
            const juce::ScopedLock lock (processor.dataLock);
            // Back to 0, so a time left by an earlier successful case can't pass for this one's.
            processor.lastSyncTime = juce::Time();
        }
        processor.valueTreeState.state.setProperty (SessionProperties::trigger, 1, nullptr);
        service().clearRequests();
        const auto before = juce::Time::getCurrentTime().toMilliseconds();

        runProjectsSync();

        EXPECT_EQ (projectsData(), c.expectedDocument);
        EXPECT_EQ (statusOf (processor, "selectedProjectNotFound"), c.expectedNotFound);
        // The two checks together rule out anything in between: the time is either at least the
        // moment before the sync or still exactly 0.
        EXPECT_EQ (lastSyncTime() >= before, c.synced);
        EXPECT_EQ (lastSyncTime() == 0, ! c.synced);
        EXPECT_EQ (triggerOf (processor) == juce::var ("projects_data"), c.announced);

        const auto oneProject = service().requestsTo ("GET", "/api/v1/projects/" + c.boundId);
        EXPECT_EQ (oneProject.size(), c.projectAnswer.has_value() ? 1u : 0u);

        if (! oneProject.empty())
        {
            // The request is looked up by its plain id, but the target sent must be escaped: "a/b"
            // travels as "a%2Fb", so the slash doesn't split the path.
            const auto encoded = juce::URL::addEscapeChars (juce::String::fromUTF8 (c.boundId.c_str()), true);
            EXPECT_EQ (oneProject.front().target, "/api/v1/projects/" + encoded.toStdString());
            // rfind with position 0 can match only at the start, so a result of 0 means the header
            // begins with "Bearer ".
            EXPECT_EQ (oneProject.front().header ("Authorization").rfind ("Bearer ", 0), 0u);
        }
    }
}

TEST_F (ProjectsSyncTest, EverySyncIsAnnouncedAfterAStatusNotification)
{
    logIn (processor, ServiceFixture::alice);
    int announcements = 0;

    struct Counter : public juce::ValueTree::Listener
    {
        explicit Counter (int& countToUse) :
            count (countToUse) {}
        // setProperty notifies listeners only if the value changes. Writing "projects_data" twice
        // in a row would count once, so a total of 2 needs another value in between.
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& name) override
        {
            if (name == SessionProperties::trigger && tree[name] == juce::var ("projects_data"))
                ++count;
        }
        int& count;
    } counter (announcements);

    processor.valueTreeState.state.addListener (&counter);
    service().clearRequests();
    processor.timerCallback();

    // Once the first sync runs, the second tick queues one of its own instead of finding it waiting.
    ASSERT_TRUE (receivedRequests ("GET", "/api/v1/projects"));
    processor.timerCallback();
    finishSyncs (processor);
    // The counter is a local object and the state outlives it, so it must be detached before the
    // test ends.
    processor.valueTreeState.state.removeListener (&counter);

    EXPECT_EQ (announcements, 2);
}

// In a JSON Pointer "~" becomes "~0" and "/" becomes "~1", and the tilde has to be replaced first.
// For "~/" that gives "~0~1"; in the other order the new "~1" would be escaped again, giving
// "~0~01".
TEST (ProjectsSyncResult, EscapesIdsAsPointerTokens)
{
    EXPECT_EQ (ProjectsSyncResult::pointerToken ("plain-id_7"), "plain-id_7");
    EXPECT_EQ (ProjectsSyncResult::pointerToken ("a/b"), "a~1b");
    EXPECT_EQ (ProjectsSyncResult::pointerToken ("x~1y"), "x~01y");
    EXPECT_EQ (ProjectsSyncResult::pointerToken ("~/"), "~0~1");
}
