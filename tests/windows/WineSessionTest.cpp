#include <gtest/gtest.h>

#include "HostState.h"
#include "HostedVolsnap.h"
#include "NativeService.h"
#include "PluginEditorWindow.h"
#include "PluginNativeWindow.h"
#include "SavedArchive.h"
#include "SharedSettingsFile.h"
#include "helpers/MessageLoop.h"
#include "helpers/StateChunk.h"

namespace
{
    // Generous bounds against hangs, not speed requirements. A second instance learns of a
    // login at once, but fetches the projects (and so the pictures) only at its next
    // 30-second tick.
    constexpr int syncLimitMs = 60000;
    constexpr int nextTickLimitMs = 90000;

    constexpr int editorCycles = 3;
    constexpr int openEditorMs = 300;

    // Alice's demo track and its pictures, in the service's order.
    constexpr const char* projectId = "p-101";
    constexpr const char* versionId = "501";
    constexpr const char* trackId = "t-9001";
    const juce::StringArray trackPictures { "pic-1001", "pic-1002", "pic-1003" };

    /** A session chunk bound to Alice's track, in her name: what a host restores. */
    juce::MemoryBlock boundToAlicesTrack()
    {
        const auto user = NativeService::alice();
        juce::XmlElement session ("savedParams");
        session.setAttribute ("selectedProjectId", projectId);
        session.setAttribute ("selectedProjectTitle", "Night Drive");
        session.setAttribute ("selectedVersionId", versionId);
        session.setAttribute ("selectedVersionTitle", "Demo");
        session.setAttribute ("selectedTrackId", trackId);
        session.setAttribute ("selectedTrackTitle", "Lead vocal");
        session.setAttribute ("userAccountId", user.accountId);
        session.setAttribute ("userId", user.id);
        session.setAttribute ("userEmail", user.email);
        session.setAttribute ("imageIndex", "0");
        return StateChunk::fromXml (session.toString (juce::XmlElement::TextFormat().singleLine()));
    }

    std::unique_ptr<juce::AudioPluginInstance> instanceOnAlicesTrack()
    {
        auto instance = HostedVolsnap::create();

        if (instance != nullptr)
            HostState::load (*instance, HostState::withComponentState (boundToAlicesTrack()));

        return instance;
    }

    /** True once the instance keeps the track's pictures in its session. */
    bool archivesTheTrack (juce::AudioPluginInstance& instance)
    {
        const auto saved = StateChunk::element (HostState::componentStateIn (HostState::save (instance)));
        return saved != nullptr && SavedArchive::read (*saved, "positions") == SavedArchive::encodedOrder (trackPictures)
               && SavedArchive::read (*saved, "pictures").getSize() > 0;
    }

    size_t countWithToken (const std::vector<NativeService::Request>& requests)
    {
        return static_cast<size_t> (std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r.carriedToken; }));
    }

    /** Every test starts logged out, with a service that behaves and an empty request log. */
    class WineSession : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (NativeService::url().isNotEmpty()) << "VOLSNAP_SERVICE_URL names no service";
            NativeService::clearFaults();
            NativeService::clearRequests();
            SharedSettingsFile::storeLoginToken ({});
        }

        void TearDown() override
        {
            NativeService::clearFaults();
            SharedSettingsFile::storeLoginToken ({});
        }

        /** Logs Alice in through the settings file, lets an instance on her track sync with
            its editor open, and returns the session the host then saves. */
        juce::MemoryBlock syncedSession()
        {
            SharedSettingsFile::storeLoginToken (NativeService::issueToken (NativeService::alice()));
            auto instance = instanceOnAlicesTrack();

            if (instance == nullptr)
                return {};

            PluginEditorWindow window (*instance);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return archivesTheTrack (*instance); }, syncLimitMs))
                << "the pictures of the bound track never reached the session";
            return HostState::save (*instance);
        }
    };
}

TEST_F (WineSession, LogsInThroughTheSettingsFileAndSyncsTheBoundTrack)
{
    const auto saved = StateChunk::element (HostState::componentStateIn (syncedSession()));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("selectedTrackId"), trackId);

    // The service saw the instance's user and projects requests with the stored token, and
    // the picture files it downloaded.
    EXPECT_GE (countWithToken (NativeService::requestsTo ("GET", "/api/v1/me")), 1u);
    EXPECT_GE (countWithToken (NativeService::requestsTo ("GET", "/api/v1/projects")), 1u);
    EXPECT_GE (NativeService::requestsTo ("GET", "/files/").size(), static_cast<size_t> (trackPictures.size()));
}

TEST_F (WineSession, ABoundSessionWithItsPictureArchiveRoundTripsByteForByte)
{
    const auto synced = syncedSession();
    ASSERT_GT (synced.getSize(), 0u);
    SharedSettingsFile::storeLoginToken ({});

    // Each fresh instance, logged out, restores the session and saves it unchanged.
    auto state = synced;

    for (int generation = 1; generation <= 2; ++generation)
    {
        auto instance = HostedVolsnap::create();
        ASSERT_NE (instance, nullptr);
        HostState::load (*instance, state);
        const auto saved = HostState::save (*instance);

        EXPECT_EQ (HostState::componentStateIn (saved), HostState::componentStateIn (synced)) << "generation " << generation;
        state = saved;
    }
}

TEST_F (WineSession, EditorOpensAndClosesAgainAndAgain)
{
    auto instance = instanceOnAlicesTrack();
    ASSERT_NE (instance, nullptr);

    for (int cycle = 0; cycle < editorCycles; ++cycle)
    {
        {
            PluginEditorWindow window (*instance);
            ASSERT_NE (window.editor(), nullptr) << "cycle " << cycle;
            EXPECT_TRUE (window.isShowing());
            EXPECT_EQ (instance->getActiveEditor(), window.editor());
            EXPECT_FALSE (PluginNativeWindow::bounds (window).isEmpty()) << "the plug-in drew no window";

            pumpMessagesFor (openEditorMs);
        }

        EXPECT_EQ (instance->getActiveEditor(), nullptr) << "cycle " << cycle;
    }
}

/*  Two instances in one host, both logged out, each with its editor open. A login is stored
    in the shared settings file, as an instance in another host stores it. Each instance
    learns of it only through its settings watcher: it starts a user sync with the new token
    at once, and at its next tick syncs the projects and fetches its track's pictures.
    Without the watcher neither would ever leave the logged-out state. */
TEST_F (WineSession, TwoInstancesInOneHostLearnOfALoginThroughTheWatcher)
{
    const auto token = NativeService::issueToken (NativeService::alice());
    ASSERT_TRUE (token.isNotEmpty());

    auto first = instanceOnAlicesTrack();
    auto second = instanceOnAlicesTrack();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    PluginEditorWindow firstWindow (*first);
    PluginEditorWindow secondWindow (*second);
    pumpMessagesFor (openEditorMs);
    ASSERT_FALSE (archivesTheTrack (*first));
    ASSERT_FALSE (archivesTheTrack (*second));
    NativeService::clearRequests();

    SharedSettingsFile::storeLoginToken (token);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return archivesTheTrack (*first) && archivesTheTrack (*second); }, nextTickLimitMs))
        << "an instance never synced with the login stored in the settings file";

    // Each instance asked for the user with the token its watcher brought.
    EXPECT_GE (countWithToken (NativeService::requestsTo ("GET", "/api/v1/me")), 2u);
}

TEST_F (WineSession, ATokenNeverFollowsARedirectToAnotherSite)
{
    // Windows' internet API would follow the redirect itself and send the same headers, the
    // token among them, to the other site: here "localhost" on the same port, so that the
    // service's own log shows whether the token got there.
    const auto elsewhere = NativeService::url().replace ("127.0.0.1", "localhost") + "/api/v1/projects/elsewhere";
    ASSERT_TRUE (NativeService::redirect ("GET", "/api/v1/me", elsewhere));

    SharedSettingsFile::storeLoginToken (NativeService::issueToken (NativeService::alice()));
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);

    EXPECT_TRUE (pumpMessagesUntil ([] { return countWithToken (NativeService::requestsTo ("GET", "/api/v1/me")) >= 1; }, syncLimitMs))
        << "the instance never asked for its user";

    // Time for a redirect to be followed, had it been.
    constexpr int followLimitMs = 3000;
    pumpMessagesUntil ([] { return ! NativeService::requestsTo ("GET", "/api/v1/projects/elsewhere").empty(); }, followLimitMs);
    EXPECT_TRUE (NativeService::requestsTo ("GET", "/api/v1/projects/elsewhere").empty());
}
