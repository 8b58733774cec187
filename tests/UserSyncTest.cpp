#include "helpers/CustomAnswer.h"
#include "helpers/ProcessorFixture.h"

namespace
{
    using Fault = ReferenceService::Fault;

    Fault answer (int status, const std::string& body) { return customAnswer (status, body); }

    Fault answer (int status, Fault::Body body = Fault::Body::normal)
    {
        Fault fault;
        fault.status = status;
        fault.body = body;
        return fault;
    }

    Fault noAnswer()
    {
        Fault fault;
        fault.dropConnection = true;
        return fault;
    }

    // A default-constructed JSON value is null, which the tables use for a field that must hold
    // nothing.
    const nlohmann::json null;

    class UserSyncTest : public ProcessorTest
    {
    protected:
        /** Gives the status a known identity, to see whether a sync keeps or replaces it. */
        static void primeIdentity (VolsnapPluginAudioProcessor& processor)
        {
            setStatus (processor, "userAccountId", "previous-account");
            setStatus (processor, "userId", "previous-id");
            setStatus (processor, "userEmail", "previous@example.com");
            // True is the opposite of what a good identity or a failed login leaves, so an
            // expected false proves that the sync wrote the field.
            setStatus (processor, "fromAnotherUser", true);
        }

        // Packs the four fields into one JSON array so that a single comparison covers them. The
        // order must match the expected identities in the test below.
        static nlohmann::json identityOf (VolsnapPluginAudioProcessor& processor)
        {
            return { statusOf (processor, "userAccountId"),
                     statusOf (processor, "userId"),
                     statusOf (processor, "userEmail"),
                     statusOf (processor, "fromAnotherUser") };
        }
    };
}

TEST_F (UserSyncTest, EachAnswerOfTheCurrentUserRequestSetsTheLoginState)
{
    const auto alice = service().users().front();
    const nlohmann::json previousIdentity { "previous-account", "previous-id", "previous@example.com", true };
    const nlohmann::json aliceIdentity { alice.accountId, alice.id, alice.email, false };
    const nlohmann::json noIdentity { null, null, null, false };

    struct Case
    {
        const char* name;
        std::optional<Fault> fault;
        bool internet, logged, tokenKept;
        nlohmann::json identity;
        bool userDataIsAnswer;
    };

    const Case cases[] = {
        { "200 with a good identity", std::nullopt, true, true, true, aliceIdentity, true },
        { "200 with a numeric id", answer (200, R"({"user":{"id":7,"email":"x@example.com","account_id":"acc-9"}})"),
          true, true, true, previousIdentity, true },
        { "200 without a user", answer (200, R"({"other":1})"), true, true, true, previousIdentity, true },
        { "200 whose user is not an object", answer (200, R"({"user":[1,2]})"), true, false, true, noIdentity, false },
        { "200 whose document is not an object", answer (200, R"([{"user":{}}])"), true, false, true, noIdentity, false },
        { "200 that is not JSON", answer (200, Fault::Body::notJson), true, false, true, noIdentity, false },
        { "400", answer (400), true, false, false, noIdentity, false },
        { "401", answer (401), true, false, false, noIdentity, false },
        { "500", answer (500), false, false, true, noIdentity, false },
        { "no answer", noAnswer(), false, false, true, noIdentity, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        service().clearFaults();

        // No stored login: the new instance must not sync on its own.
        home.path().getChildFile (".Volsnap").getChildFile ("Volsnap.ini").deleteFile();

        const auto token = service().issueToken (alice.email);
        auto& processor = makeProcessor();
        storeToken (processor, token);
        primeIdentity (processor);
        setStatus (processor, "internet", ! c.internet);
        {
            const juce::ScopedLock lock (processor.dataLock);
            processor.setProjectsData ({ { "projects", nlohmann::json::object() } });
        }

        if (c.fault.has_value())
            service().setFault ("GET", "/api/v1/me", *c.fault);

        processor.startUserSync (token);
        finishSyncs (processor);

        EXPECT_EQ (statusOf (processor, "internet"), c.internet);
        EXPECT_EQ (statusOf (processor, "logged"), c.logged);
        EXPECT_EQ (identityOf (processor), c.identity);
        EXPECT_EQ (processor.readUserToken(), c.tokenKept ? juce::String (token) : juce::String());

        const auto requests = service().requestsTo ("GET", "/api/v1/me");
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests.back().header ("Authorization"), "Bearer " + token);

        const juce::ScopedLock lock (processor.dataLock);

        if (c.userDataIsAnswer)
            EXPECT_TRUE (processor.userData.is_object() && ! processor.userData.empty());
        else
            EXPECT_EQ (processor.userData, nlohmann::json::object());

        // Every answer but a login keeps nothing of the projects.
        EXPECT_EQ (processor.projectsData().empty(), ! c.logged);
        // The header holds a token only while someone is logged in with it.
        EXPECT_EQ (processor.requestTemplate.headers["Authorization"],
                   c.logged ? "Bearer " + juce::String (token) : juce::String());
        service().clearRequests();
    }
}

TEST_F (UserSyncTest, ARejectedTokenIsGoneFromTheSettingsFileAndLaterRequestsCarryNone)
{
    const auto token = service().issueToken (ServiceFixture::alice);
    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    // Revoked only after the login has succeeded, so the processor still holds its login when the
    // refusal comes. Clearing the log then leaves just the requests made from here on.
    service().revokeToken (token);
    service().clearRequests();

    processor.startUserSync (token);
    finishSyncs (processor);

    // Opens the file a second time, so the checks read what was written to disk and not the
    // processor's copy in memory.
    const auto file = juce::PropertiesFile (processor.settings.getFile(), {});
    EXPECT_TRUE (file.containsKey ("userToken"));
    // The fallback tells a missing key from an empty value: the key must still be there, holding
    // an empty string.
    EXPECT_EQ (file.getValue ("userToken", "missing"), "");
    EXPECT_EQ (statusOf (processor, "logged"), false);

    // The next tick carries the empty token: no request at all.
    processor.timerCallback();
    finishSyncs (processor);
    // The one request is the refused one from above; the tick has added none.
    EXPECT_EQ (service().requestsTo ("GET", "/api/v1/me").size(), 1u);
    EXPECT_EQ (processor.copyRequestTemplate().headers["Authorization"], "");
}

TEST_F (UserSyncTest, WithoutATokenNothingIsRequestedOrChanged)
{
    auto& processor = makeProcessor();
    // Copies the status under the lock and releases it when the lambda returns, so the tick and
    // its sync run without the test holding it.
    const auto before = [&] { const juce::ScopedLock lock (processor.dataLock); return processor.sessionStatus; }();

    processor.timerCallback();
    finishSyncs (processor);

    EXPECT_TRUE (service().requests().empty());
    const juce::ScopedLock lock (processor.dataLock);
    EXPECT_EQ (processor.sessionStatus, before);
    EXPECT_TRUE (processor.userData.is_null());
    // A tick with nothing to send must not stop the timer, or a login made later would not be
    // picked up by it. The interval is in milliseconds, so 30 seconds.
    EXPECT_TRUE (processor.scheduler.isTimerRunning());
    EXPECT_EQ (processor.scheduler.getTimerInterval(), 30000);
}

TEST_F (UserSyncTest, OwnershipIsAComparisonOfJsonValues)
{
    struct Case
    {
        const char* sessionAccount;
        const char* answerUser;
        bool fromAnotherUser;
        nlohmann::json statusAccount;
    };

    // An empty session account belongs to nobody, so it never counts as another user's. Otherwise
    // the values must match in type and case: "7" differs from the number 7, and "a1" from "A1". A
    // missing account is null, which differs from "A1".
    const Case cases[] = {
        { "", R"({"id":"u1","email":"a@example.com","account_id":"A1"})", false, "A1" },
        { "A1", R"({"id":"u1","email":"a@example.com","account_id":"A1"})", false, "A1" },
        { "A1", R"({"id":"u1","email":"a@example.com","account_id":"A2"})", true, "A2" },
        { "7", R"({"id":"u1","email":"a@example.com","account_id":7})", true, 7 },
        { "A1", R"({"id":"u1","email":"a@example.com"})", true, null },
        { "", R"({"id":"u1","email":"a@example.com"})", false, null },
        { "a1", R"({"id":"u1","email":"a@example.com","account_id":"A1"})", true, "A1" },
    };

    // One processor serves all rows, so each sync must replace what the last one left: the row
    // without an account has to turn the earlier 7 into null.
    const auto token = service().issueToken (ServiceFixture::alice);
    auto& processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.sessionAccount) + " against " + c.answerUser);
        // Set before the sync starts, because the answer is compared with the account the session
        // holds by then. The null argument means the change is not recorded for undo.
        processor.valueTreeState.state.setProperty (SessionProperties::userAccountId, c.sessionAccount, nullptr);
        service().setFault ("GET", "/api/v1/me", answer (200, std::string (R"({"user":)") + c.answerUser + "}"));

        processor.startUserSync (token);
        finishSyncs (processor);

        EXPECT_EQ (statusOf (processor, "fromAnotherUser"), c.fromAnotherUser);
        EXPECT_EQ (statusOf (processor, "userAccountId"), c.statusAccount);
    }
}
