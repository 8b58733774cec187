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
        std::vector<ReferenceService::RecordedRequest> polls() { return service().requestsTo ("POST", validatedPath); }

        size_t userRequests() { return service().requestsTo ("GET", "/api/v1/me").size(); }

        /** A processor with the popup's state: a real code answer stored, the popup's flag set. */
        VolsnapPluginAudioProcessor& processorAwaitingCode()
        {
            auto& processor = makeProcessor();
            processor.openLoginPopup();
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

        static Fault answer (int status, const std::string& body)
        {
            auto fault = statusOnly (status);
            fault.body = Fault::Body::custom;
            fault.customBody = body;
            return fault;
        }

        nlohmann::json codeAnswer;
    };
}

TEST_F (TokenValidatedTimerTest, WithoutAUsableStoredCodeNoRequestIsSent)
{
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
    TokenValidatedTimer timer (processor);

    for (const auto& stored : storedAnswers)
    {
        SCOPED_TRACE (stored.dump());
        LoginCodeFlow::store (processor, stored);
        timer.timerCallback();
    }

    EXPECT_TRUE (polls().empty());
}

TEST_F (TokenValidatedTimerTest, PollsUntilTheConfirmedCodeLogsInOnceThenStops)
{
    auto& processor = processorAwaitingCode();
    TokenValidatedTimer timer (processor);
    timer.startTimer (TokenValidatedTimer::pollIntervalMs);

    service().setFault ("POST", validatedPath, statusOnly (404));

    for (int tick = 0; tick < 3; ++tick)
        timer.timerCallback();

    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (processor.readUserToken().isEmpty());

    ASSERT_TRUE (service().confirmLoginCode (codeAnswer["token"], ServiceFixture::alice));
    service().clearFault ("POST", validatedPath);
    timer.timerCallback();

    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_TRUE (processor.readUserToken().isNotEmpty());
    finishSyncs (processor);
    EXPECT_EQ (userRequests(), 1u);
    EXPECT_EQ (statusOf (processor, "logged"), true);
    EXPECT_EQ (statusOf (processor, "showLoginPopup"), false);

    // Every poll of the same code carries the same body: the id the service echoed, then the code.
    const auto requests = polls();
    ASSERT_EQ (requests.size(), 4u);
    const auto expectedBody = nlohmann::json { { "request_id", codeAnswer["request_id"] }, { "token", codeAnswer["token"] } };

    for (const auto& request : requests)
    {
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
        auto& processor = processorAwaitingCode();
        TokenValidatedTimer timer (processor);
        timer.startTimer (TokenValidatedTimer::pollIntervalMs);
        service().clearRequests();
        service().setFault ("POST", validatedPath, answer (testCase.status, testCase.body));

        timer.timerCallback();
        // The service does not know these tokens: its user sync logs out again afterwards.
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
            EXPECT_TRUE (storedToken.isEmpty());
            EXPECT_EQ (userRequests(), 0u);
            EXPECT_EQ (statusOf (processor, "showLoginPopup"), true);
        }

        processor.writeUserToken ({});
        processors.clear();
    }
}

TEST_F (TokenValidatedTimerTest, AFailedPollKeepsPollingWithTheSameCode)
{
    auto& processor = processorAwaitingCode();
    TokenValidatedTimer timer (processor);
    timer.startTimer (TokenValidatedTimer::pollIntervalMs);

    // The service's own answer while the code waits for confirmation (400), a server error, no answer at all.
    timer.timerCallback();
    service().setFault ("POST", validatedPath, statusOnly (500));
    timer.timerCallback();
    Fault dropped;
    dropped.dropConnection = true;
    service().setFault ("POST", validatedPath, dropped);
    timer.timerCallback();

    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (processor.readUserToken().isEmpty());
    EXPECT_EQ (polls().size(), 3u);
}

TEST_F (TokenValidatedTimerTest, AnUnreachableServiceHoldsAPollOnlyForTheShortTimeOut)
{
    // The poll blocks the message thread. The bound is a few seconds; the HTTP layer's own
    // default would be 30 s. The limit asserted here is loose on purpose: it only tells the
    // short time-out from the default.
    constexpr double generousLimitSeconds = 20.0;

    UnansweredPort unreachable;
    Fault neverAnswered;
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
        TokenValidatedTimer timer (processor);
        timer.startTimer (TokenValidatedTimer::pollIntervalMs);
        testCase.breakService();

        const auto started = juce::Time::getMillisecondCounterHiRes();
        timer.timerCallback();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        RecordProperty (std::string ("blockedMs ") + testCase.name, juce::roundToInt (seconds * 1000.0));
        std::cout << "A poll of an unreachable service (" << testCase.name << ") held the message thread for "
                  << seconds << " s" << std::endl;

        EXPECT_LT (seconds, generousLimitSeconds);
        EXPECT_TRUE (timer.isTimerRunning());
        EXPECT_TRUE (processor.readUserToken().isEmpty());

        setenv ("VOLSNAP_SERVICE_URL", service().baseUrl().c_str(), 1);
        service().clearFaults();
    }
}
