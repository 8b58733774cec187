/*
 * Steps a TokenValidatedTimer by hand against the test service and checks when it polls, when an
 * answer logs the processor in and what makes it give up. The tests build a processor, store a
 * login code in it, construct the timer over that processor's parts and then call the tick
 * themselves. Faults set on the service shape the answers, and its request log is what gets
 * counted, so the log is often cleared once the setup is done. A timer uses its processor's parts,
 * so it must be gone before that processor is destroyed.
 */
#include "helpers/LoginCodeFlow.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/UnansweredPort.h"
#include "ui/TokenValidatedTimer.h"

namespace
{
    using Fault = ReferenceService::Fault;
    constexpr const char* validatedPath = "/qrtoken/validated";

    class TokenValidatedTimerTest : public ProcessorTest
    {
    protected:
        // Reads the service's log, which starts again at clearRequests(), so a count covers only
        // what arrived since then.
        std::vector<ReferenceService::RecordedRequest> polls() { return service().requestsTo ("POST", validatedPath); }

        // A login is followed by a user sync that fetches this path, so the count tells how many
        // logins took effect.
        size_t userRequests() { return service().requestsTo ("GET", "/api/v1/me").size(); }

        /** A processor with the popup's state: a real code answer stored, the popup's flag set. */
        VolsnapPluginAudioProcessor& processorAwaitingCode()
        {
            auto& processor = makeProcessor();
            processor.openLoginPopup();
            // Kept in the fixture because the tests need it later: its token to confirm the code
            // on the service, and both members to build the expected poll body.
            codeAnswer = LoginCodeFlow::requestCode();
            LoginCodeFlow::store (processor, codeAnswer);
            return processor;
        }

        static Fault statusOnly (int status)
        {
            Fault fault;
            fault.status = status;
            return fault;
        }

        // The 600 ms give a test time to look at the processor before this answer arrives and
        // changes it.
        static Fault heldBack()
        {
            Fault fault;
            fault.delayMs = 600;
            return fault;
        }

        // Takes the body as plain text rather than as a JSON value, so that a case can also answer
        // with something that does not parse.
        static Fault answer (int status, const std::string& body)
        {
            auto fault = statusOnly (status);
            fault.body = Fault::Body::custom;
            fault.customBody = body;
            return fault;
        }

        /** One tick, waiting until its poll (if it sent one) has been answered and applied. */
        void poll (VolsnapPluginAudioProcessor& processor, TokenValidatedTimer& timer)
        {
            // The tick is a direct call on the test's own thread. The wait after it matters: a
            // tick sends nothing while an earlier poll is pending, so back-to-back calls would not
            // give one request each.
            timer.timerCallback();
            finishBackgroundWork (processor);
        }

        /** Polling with ticks only where the test makes them: the real interval never elapses during a test. */
        static void startManualTicks (TokenValidatedTimer& timer) { timer.startTimer (manualTickIntervalMs); }

        // One hour: 3600 * 1000 = 3,600,000 ms, which fits an int. isTimerRunning() is then true
        // without a tick of the timer's own getting in between.
        static constexpr int manualTickIntervalMs = 3600 * 1000;

        nlohmann::json codeAnswer;
    };
}

TEST_F (TokenValidatedTimerTest, WithoutAUsableStoredCodeNoRequestIsSent)
{
    // Two rows hold no code at all; the others spoil one thing each: a token that is empty, null
    // or a number, an id that is missing, null or a number, and a code that sits in an array
    // instead of an object. A poll needs both members as text.
    const nlohmann::json storedAnswers[] {
        nullptr,
        nlohmann::json::object(),
        { { "token", "" }, { "request_id", "r-1" } },
        { { "token", nullptr }, { "request_id", "r-1" } },
        { { "token", 1234 }, { "request_id", "r-1" } },
        { { "token", "ABCD-1234" } },
        { { "token", "ABCD-1234" }, { "request_id", nullptr } },
        { { "token", "ABCD-1234" }, { "request_id", 7 } },
        nlohmann::json::array ({ "ABCD-1234" }),
    };

    auto& processor = makeProcessor();
    TokenValidatedTimer timer (processor.account, processor.login, processor.requests, processor.scheduler);

    for (const auto& stored : storedAnswers)
    {
        SCOPED_TRACE (stored.dump());
        LoginCodeFlow::store (processor, stored);
        poll (processor, timer);
    }

    EXPECT_TRUE (polls().empty());
}

TEST_F (TokenValidatedTimerTest, PollsUntilTheConfirmedCodeLogsInOnceThenStops)
{
    auto& processor = processorAwaitingCode();
    TokenValidatedTimer timer (processor.account, processor.login, processor.requests, processor.scheduler);
    startManualTicks (timer);

    // A 404 is not a final answer: after three of them the timer must still run and no token may
    // be stored.
    service().setFault ("POST", validatedPath, statusOnly (404));

    for (int tick = 0; tick < 3; ++tick)
        poll (processor, timer);

    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (processor.readUserToken().isEmpty());

    // The code is confirmed before the fault is lifted, so the next poll gets the service's own
    // answer to a confirmed code.
    ASSERT_TRUE (service().confirmLoginCode (codeAnswer["token"], ServiceFixture::alice));
    service().clearFault ("POST", validatedPath);
    poll (processor, timer);

    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_TRUE (processor.readUserToken().isNotEmpty());
    // The user sync runs after the login, so its request can be counted reliably only when the
    // syncs have ended.
    finishSyncs (processor);
    EXPECT_EQ (userRequests(), 1u);
    EXPECT_EQ (statusOf (processor, "logged"), true);
    EXPECT_EQ (statusOf (processor, "showLoginPopup"), false);

    // Every poll of the same code carries the same body: the id the service echoed, then the code.
    const auto requests = polls();
    // Three polls answered with 404 and the one that logged in; the tick that stopped the timer
    // sent no further request.
    ASSERT_EQ (requests.size(), 4u);
    const auto expectedBody = nlohmann::json { { "request_id", codeAnswer["request_id"] }, { "token", codeAnswer["token"] } };

    for (const auto& request : requests)
    {
        // Compares the raw text and not the parsed value, so a different order or spacing of the
        // members would show here.
        EXPECT_EQ (request.body, requests.front().body);
        EXPECT_EQ (request.header ("Content-Type"), "application/json");
        const auto body = nlohmann::json::parse (request.body);
        EXPECT_EQ (body, expectedBody);
        EXPECT_EQ (body.begin().key(), "request_id");
    }
}

TEST_F (TokenValidatedTimerTest, ASuccessfulAnswerStopsPollingAndLogsInOnlyWithAUserAndATextToken)
{
    struct Case
    {
        int status;
        std::string body;
        bool logsIn;
    };

    // 200 and 201 both count as success and end the polling in each row. Logging in takes more: a
    // user that is not null and a "jwt" that is text. The last rows check that an array or a body
    // that is not JSON is turned down without a login.
    const Case cases[] {
        { 200, R"({"user":{"id":"u-1"},"jwt":"token-200"})", true },
        { 201, R"({"user":{"id":"u-1"},"jwt":"token-201"})", true },
        { 200, R"({"user":{"id":"u-1"},"jwt":12345})", false },
        { 200, R"({"user":{"id":"u-1"},"jwt":null})", false },
        { 200, R"({"user":null,"jwt":"token"})", false },
        { 200, R"({"jwt":"token"})", false },
        { 200, R"(["user","jwt"])", false },
        { 200, "<html>not JSON</html>", false },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.body);

        // The timer of the case before has gone with its scope: its processor may go now.
        processors.clear();
        auto& processor = processorAwaitingCode();
        TokenValidatedTimer timer (processor.account, processor.login, processor.requests, processor.scheduler);
        startManualTicks (timer);
        // Drops the requests made while setting up, so that exactly one poll and at most one user
        // request are left to count.
        service().clearRequests();
        service().setFault ("POST", validatedPath, answer (testCase.status, testCase.body));

        // The service does not know these tokens: its user sync logs out again afterwards, so
        // its answer is held back until the token has been read.
        service().setFault ("GET", "/api/v1/me", heldBack());
        // Does not use poll(), which would also wait for the user sync; that sync logs out again,
        // and the token would be gone before it could be read.
        timer.timerCallback();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor.isRequestPending (TokenValidatedTimer::jobName); }));
        // The answer's effects are applied through the message loop, so the queue is emptied
        // before the token is read.
        drainMessages();
        const auto storedToken = processor.readUserToken();
        finishSyncs (processor);

        EXPECT_FALSE (timer.isTimerRunning());
        EXPECT_EQ (polls().size(), 1u);

        if (testCase.logsIn)
        {
            const auto jwt = nlohmann::json::parse (testCase.body)["jwt"].get<std::string>();
            EXPECT_EQ (storedToken, juce::String (jwt));
            EXPECT_EQ (userRequests(), 1u);
            EXPECT_EQ (statusOf (processor, "showLoginPopup"), false);
        }
        else
        {
            // The polling has ended here too, but the popup stays open and nobody is logged in.
            EXPECT_TRUE (storedToken.isEmpty());
            EXPECT_EQ (userRequests(), 0u);
            EXPECT_EQ (statusOf (processor, "showLoginPopup"), true);
        }

        // The token is kept in settings that other processors read as well, so it is emptied here;
        // otherwise the next case could start already logged in.
        processor.writeUserToken ({});
    }
}

TEST_F (TokenValidatedTimerTest, AFailedPollKeepsPollingWithTheSameCode)
{
    auto& processor = processorAwaitingCode();
    TokenValidatedTimer timer (processor.account, processor.login, processor.requests, processor.scheduler);
    startManualTicks (timer);

    // The service's own answer while the code waits for confirmation (400), a server error, no answer at all.
    poll (processor, timer);
    service().setFault ("POST", validatedPath, statusOnly (500));
    poll (processor, timer);
    Fault dropped;
    dropped.dropConnection = true;
    service().setFault ("POST", validatedPath, dropped);
    poll (processor, timer);

    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (processor.readUserToken().isEmpty());
    // Each of the three ticks reached the service, so neither the 500 nor the dropped connection
    // held back the poll after it.
    EXPECT_EQ (polls().size(), 3u);
}

TEST_F (TokenValidatedTimerTest, AServiceThatDoesNotAnswerNeverHoldsTheMessageThread)
{
    UnansweredPort unreachable;
    Fault neverAnswered;
    // A minute is far longer than the checks below take, so the poll is still waiting at each of
    // them.
    neverAnswered.delayMs = 60000;

    struct Case
    {
        const char* name;
        std::function<void()> breakService;
    };

    const Case cases[] {
        { "connection never completes", [&] { setenv ("VOLSNAP_SERVICE_URL", unreachable.baseUrl().toRawUTF8(), 1); } },
        { "connected but never answered", [&] { service().setFault ("POST", validatedPath, neverAnswered); } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        auto& processor = processorAwaitingCode();
        TokenValidatedTimer timer (processor.account, processor.login, processor.requests, processor.scheduler);
        startManualTicks (timer);
        // The service is broken only now, because processorAwaitingCode() needs it working to hand
        // out a code.
        testCase.breakService();

        timer.timerCallback();

        // The tick has returned and the message thread runs other work while the poll waits.
        EXPECT_TRUE (processor.isRequestPending (TokenValidatedTimer::jobName));
        drainMessages();
        EXPECT_TRUE (processor.isRequestPending (TokenValidatedTimer::jobName));

        // Further ticks send nothing while one poll waits.
        const auto pollsBefore = polls().size();
        timer.timerCallback();
        drainMessages();
        EXPECT_EQ (polls().size(), pollsBefore);

        // Stopping abandons the waiting poll.
        timer.stopPolling();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor.isRequestPending (TokenValidatedTimer::jobName); }));
        EXPECT_TRUE (processor.readUserToken().isEmpty());

        // The variable belongs to the whole process, so it must point at the real service again
        // before the next case asks for its code.
        setenv ("VOLSNAP_SERVICE_URL", service().baseUrl().c_str(), 1);
        service().clearFaults();
    }
}

TEST_F (TokenValidatedTimerTest, PollingEndsWhenTheCodeCanNoLongerBeConfirmed)
{
    struct Case
    {
        const char* name;
        std::function<void (TokenValidatedTimer&)> start;
        std::function<void()> makeCodeDead;
        // Polls the service sees on the first tick after the code has died: 1 when the service has
        // to say so, 0 when the timer knows it from the lifetime it was given.
        size_t pollsAfterDeath;
    };

    // The first two rows start the timer without a lifetime, so only the service's answer can end
    // them. The third gives it 1 ms and then sleeps 20 ms, so the lifetime has run out before the
    // first tick.
    const Case cases[] {
        // The service says so: RFC 8628's errors for an expired or an unknown code.
        { "the service's code expired", startManualTicks,
          [this] { service().advanceClock (std::chrono::minutes (11)); }, 1 },
        { "the service does not know the code", startManualTicks,
          [this] { service().setFault ("POST", validatedPath, answer (400, R"({"error":"invalid_grant"})")); }, 1 },
        // The code's own lifetime is over: nothing is sent any more.
        { "the code's lifetime is over", [] (TokenValidatedTimer& timer) { timer.startPolling (juce::RelativeTime::milliseconds (1)); },
          [] { juce::Thread::sleep (20); }, 0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        // The timer of the case before has gone with its scope: its processor may go now.
        processors.clear();
        auto& processor = processorAwaitingCode();
        TokenValidatedTimer timer (processor.account, processor.login, processor.requests, processor.scheduler);
        testCase.start (timer);
        testCase.makeCodeDead();
        service().clearRequests();

        poll (processor, timer);

        EXPECT_FALSE (timer.isPolling());
        EXPECT_EQ (polls().size(), testCase.pollsAfterDeath);

        // One more tick after the end must not bring a login either.
        poll (processor, timer);
        EXPECT_TRUE (processor.readUserToken().isEmpty());

        service().clearFaults();
    }
}

TEST_F (TokenValidatedTimerTest, ALoginFromAnotherInstanceEndsPollingAndClosesThePopup)
{
    auto& processor = processorAwaitingCode();
    TokenValidatedTimer timer (processor.account, processor.login, processor.requests, processor.scheduler);
    // Ten minutes keep the code alive throughout the test, so an expired lifetime cannot be what
    // ends the polling.
    timer.startPolling (juce::RelativeTime::minutes (10));

    // Another instance logs in: its settings file reaches this one through the folder watcher.
    auto& other = makeProcessor();
    other.loginWithToken (service().issueToken (ServiceFixture::alice));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.readUserToken().isNotEmpty(); }));
    // Polls sent before the other login arrived do not count; from here on the log must stay
    // empty.
    service().clearRequests();

    poll (processor, timer);

    EXPECT_FALSE (timer.isPolling());
    EXPECT_TRUE (polls().empty());
    EXPECT_EQ (statusOf (processor, "showLoginPopup"), false);
}
