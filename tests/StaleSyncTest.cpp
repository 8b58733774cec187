#include "helpers/ProcessorFixture.h"

// A sync answers for the login it was made with. When that login ended while the answer was
// on its way (a logout, another login here or in another instance), the answer must change
// nothing: the service's delayed answers open each of these windows on purpose.

namespace
{
    enum class ChangeOfLogin
    {
        logout,
        loginOfAnotherUser,
        loginOfAnotherUserInAnotherInstance
    };

    class StaleSyncTest : public ProcessorTest
    {
    protected:
        /** Two fresh instances, and a fresh token of another user to log in with. */
        void startCase()
        {
            processors.clear();
            service().clearFaults();
            newToken = service().issueToken (ServiceFixture::bob);
            makeProcessor();
            makeProcessor();
        }

        /** Changes the login of the first instance while its sync's answer is held back. */
        void change (ChangeOfLogin how, VolsnapPluginAudioProcessor& first, VolsnapPluginAudioProcessor& second)
        {
            switch (how)
            {
                case ChangeOfLogin::logout:
                    first.logout();
                    break;

                case ChangeOfLogin::loginOfAnotherUser:
                    first.loginWithToken (newToken);
                    break;

                case ChangeOfLogin::loginOfAnotherUserInAnotherInstance:
                    second.loginWithToken (newToken);

                    // The first instance has not heard of it yet: its watcher is only told on
                    // the message thread, which does not run until the held answer was handled.
                    for (int waited = 0; first.syncPool.getNumJobs() > 0 && waited < answerLimitMs; waited += sliceMs)
                        juce::Thread::sleep (sliceMs);

                    ASSERT_EQ (first.syncPool.getNumJobs(), 0);
                    break;
            }
        }

        static juce::String authorizationOf (VolsnapPluginAudioProcessor& processor)
        {
            return processor.copyRequestTemplate().headers["Authorization"];
        }

        /** The requests received since that index that carried the token. */
        size_t requestsWith (const std::string& token, size_t since)
        {
            const auto all = service().requests();
            return static_cast<size_t> (std::count_if (all.begin() + static_cast<std::ptrdiff_t> (since),
                                                       all.end(),
                                                       [&] (const ReferenceService::RecordedRequest& request) {
                                                           return request.header ("Authorization") == "Bearer " + token;
                                                       }));
        }

        static constexpr int sliceMs = 5;
        static constexpr int answerLimitMs = 15000;

        std::string newToken;
    };
} // namespace

TEST_F (StaleSyncTest, AUserSyncOfAnEndedLoginChangesNothing)
{
    struct Case
    {
        const char* name;
        ChangeOfLogin change;
        bool oldTokenRejected;
        const char* userAfterwards;
    };

    const Case cases[] = {
        { "logout while the answer is on its way", ChangeOfLogin::logout, false, nullptr },
        { "another user logs in here", ChangeOfLogin::loginOfAnotherUser, false, ServiceFixture::bob },
        { "another user logs in here, the old token is rejected",
          ChangeOfLogin::loginOfAnotherUser,
          true,
          ServiceFixture::bob },
        { "another user logs in elsewhere, the old token is rejected",
          ChangeOfLogin::loginOfAnotherUserInAnotherInstance,
          true,
          ServiceFixture::bob },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startCase();
        auto& first = *processors[0];
        auto& second = *processors[1];
        const auto oldToken = service().issueToken (ServiceFixture::alice);
        first.loginWithToken (oldToken);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return statusOf (second, "logged") == true; }));
        finishSyncs (first);
        finishSyncs (second);

        service().clearRequests();
        service().setFault ("GET", "/api/v1/me", heldAnswer());
        first.timerCallback();
        ASSERT_TRUE (receivedRequests ("GET", "/api/v1/me"));

        // A second round waits in the queue behind the held one, with the old token. In
        // another instance the change is not known yet, so that one would rightly go out.
        if (c.change != ChangeOfLogin::loginOfAnotherUserInAnotherInstance)
            first.timerCallback();

        if (c.oldTokenRejected)
            service().revokeToken (oldToken);

        const auto changedAt = service().requests().size();
        change (c.change, first, second);
        finishSyncs (first);
        finishSyncs (second);
        ASSERT_TRUE (
            pumpMessagesUntil ([&] { return first.syncPool.getNumJobs() == 0 && second.syncPool.getNumJobs() == 0; }));
        drainMessages();

        // The next round goes out with whatever login is current now.
        first.timerCallback();
        finishSyncs (first);

        const bool loggedIn = c.userAfterwards != nullptr;
        const juce::String expectedToken = loggedIn ? juce::String (newToken) : juce::String();

        EXPECT_EQ (requestsWith (oldToken, changedAt), 0u) << "the ended login's token went out again";

        for (auto* instance : { &first, &second })
        {
            EXPECT_EQ (instance->readUserToken(), expectedToken);
            EXPECT_EQ (statusOf (*instance, "logged"), loggedIn);
            EXPECT_EQ (statusOf (*instance, "userEmail"),
                       loggedIn ? nlohmann::json (c.userAfterwards) : nlohmann::json());
        }

        EXPECT_EQ (first.readUserTokenFromDisk(), expectedToken);
        EXPECT_EQ (authorizationOf (first), loggedIn ? "Bearer " + expectedToken : juce::String());
    }
}

TEST_F (StaleSyncTest, AProjectsSyncOfAnEndedLoginPublishesNothing)
{
    struct Case
    {
        const char* name;
        ChangeOfLogin change;
    };

    const Case cases[] = {
        { "logout while the list is on its way", ChangeOfLogin::logout },
        { "another user logs in while the list is on its way", ChangeOfLogin::loginOfAnotherUser },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startCase();
        auto& first = *processors[0];
        auto& second = *processors[1];
        logIn (first, ServiceFixture::alice);

        {
            // Whatever the earlier sync stored: a list published now is told apart from it.
            const juce::ScopedLock lock (first.dataLock);
            first.setProjectsData (nlohmann::json::object());
            first.lastSyncTime = juce::Time();
        }

        service().setFault ("GET", "/api/v1/projects", heldAnswer());
        first.startProjectsSync();
        ASSERT_TRUE (receivedRequests ("GET", "/api/v1/projects"));

        change (c.change, first, second);

        // The new user's own list fails: any list published afterwards is the old user's.
        ReferenceService::Fault failing;
        failing.status = 500;
        service().setFault ("GET", "/api/v1/projects", failing);
        finishSyncs (first);

        const juce::ScopedLock lock (first.dataLock);
        EXPECT_EQ (first.projectsData(), nlohmann::json::object());
        EXPECT_EQ (first.lastSyncTime.toMilliseconds(), 0);
    }
}
