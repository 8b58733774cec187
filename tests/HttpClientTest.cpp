/*
 * Puts HttpClient::perform through ordinary, oversized, malformed, stalled and cancelled
 * exchanges, and judges it by the answer's outcome and contents and by how many connections the
 * server counted. perform blocks until its exchange has ended, so the tests that must act
 * meanwhile run it on another thread, through cancelOnceStarted or performWithinAMinute. An
 * exchange that was given up may leave its transfer open for a while, so most of those tests call
 * settles before they go on. Connection counts are exact because the tests make their own server
 * and client, starting from zero.
 */
#include <gtest/gtest.h>

#include "helpers/KeepAliveServer.h"
#include "helpers/UnansweredPort.h"
#include "net/HttpClient.h"
#include "net/RequestCancellation.h"

#include <future>
#include <optional>
#include <thread>

namespace
{
    // Gives a copy with the other fields at their defaults; a test that needs a time limit or a
    // shorter connection timeout sets it on the result before performing it.
    HttpExchange get (const std::string& address, juce::int64 maximumBodyBytes = 1024 * 1024)
    {
        HttpExchange exchange;
        exchange.address = address;
        exchange.maximumBodyBytes = maximumBodyBytes;
        // Long enough that cancelling a connection that never completes comes well before it: were
        // the timeout first, that exchange would end as failed instead of cancelled.
        exchange.connectionTimeoutMs = 10000;
        return exchange;
    }

    /** Runs the exchange on another thread, cancels it once hasStarted() says it is under way,
        and returns how it ended. */
    template <typename HasStarted>
    HttpAnswer::Outcome cancelOnceStarted (HttpClient& client, const HttpExchange& exchange, HasStarted&& hasStarted)
    {
        // Declared before the future, whose destructor waits for the thread: the cancellation that
        // perform points to thus outlives the call.
        RequestCancellation cancellation;
        auto running = std::async (std::launch::async, [&] { return client.perform (exchange, &cancellation); });
        // A failed expectation does not leave the function, so the cancel below is still reached;
        // without it an exchange that never ends would block get() for good.
        EXPECT_TRUE (hasStarted());
        cancellation.cancel();
        return running.get().outcome;
    }

    /** Runs the exchange on another thread and returns how it ended, or nothing when it had
        not ended after a minute (it is then cancelled, so that the test goes on). A minute is
        many times what any exchange here needs on a loaded machine. */
    std::optional<HttpAnswer> performWithinAMinute (HttpClient& client, const HttpExchange& exchange)
    {
        RequestCancellation cancellation;
        auto running = std::async (std::launch::async, [&] { return client.perform (exchange, &cancellation); });

        // With std::launch::async the status is never deferred, so anything but ready means that
        // the minute is over.
        if (running.wait_for (std::chrono::minutes (1)) == std::future_status::ready)
            return running.get();

        // Must come before the wait: even a plain return would wait in the future's destructor for
        // a call that nothing ends.
        cancellation.cancel();
        running.wait();
        return std::nullopt;
    }

    /** Waits (at most ten seconds) until the client has let go of every transfer. */
    bool settles (const HttpClient& client)
    {
        // 1000 rounds of 10 ms make the ten seconds; a client with nothing in progress returns
        // without sleeping.
        for (int i = 0; i < 1000 && client.numTransfersInProgress() != 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        return client.numTransfersInProgress() == 0;
    }
}

//==============================================================================
TEST (HttpClient, ExchangesOneAfterAnotherShareOneConnection)
{
    KeepAliveServer server;
    HttpClient client;

    for (int i = 0; i < 20; ++i)
    {
        // The path comes back as the body, so an answer left over from an earlier exchange on the
        // shared connection would show as a mismatch.
        const auto path = "/file/" + std::to_string (i);
        const auto answer = client.perform (get (server.address (path)));

        ASSERT_TRUE (answer.isAnswered());
        EXPECT_EQ (answer.status, 200);
        EXPECT_EQ (answer.body.toString().toStdString(), path);
    }

    EXPECT_EQ (server.numConnections(), 1);
}

TEST (HttpClient, ExchangesFromSeveralThreadsEachGetTheirOwnAnswerOnAFewConnections)
{
    constexpr int numThreads = 6;
    constexpr int perThread = 8;
    KeepAliveServer server;
    HttpClient client;
    // Declared last, so destroyed first: its futures wait for their threads while the client and
    // server they refer to still exist.
    std::vector<std::future<int>> wrongAnswers;

    for (int t = 0; t < numThreads; ++t)
        wrongAnswers.push_back (std::async (std::launch::async, [&, t] {
            int wrong = 0;

            for (int i = 0; i < perThread; ++i)
            {
                const auto path = "/thread/" + std::to_string (t) + "/" + std::to_string (i);
                const auto answer = client.perform (get (server.address (path)));
                wrong += answer.isAnswered() && answer.body.toString().toStdString() == path ? 0 : 1;
            }

            return wrong;
        }));

    for (auto& wrong : wrongAnswers)
        EXPECT_EQ (wrong.get(), 0);

    EXPECT_EQ (server.numRequests(), numThreads * perThread);
    // A thread has one exchange at a time, so at most six run at once for the 48 requests. Fewer
    // connections are fine, as it depends on how the threads overlap.
    EXPECT_LE (server.numConnections(), numThreads);
}

TEST (HttpClient, AnAnswersHeadersAreAllKeptTheFirstOneToo)
{
    KeepAliveServer server;
    HttpClient client;

    const auto answer = client.perform (get (server.address ("/headers")));

    EXPECT_EQ (answer.headers["x-first"], "yes");
    EXPECT_EQ (answer.headers["Content-Type"], "text/plain");
}

TEST (HttpClient, ABodyIsGivenUpAsSoonAsItGrowsBeyondTheBound)
{
    constexpr juce::int64 bound = 64 * 1024;

    struct Case
    {
        size_t bytes;
        HttpAnswer::Outcome outcome;
    };

    // The bound itself is still allowed: 65536 bytes are answered, 65537 are too long.
    const Case cases[] = {
        { bound, HttpAnswer::Outcome::answered },
        { bound + 1, HttpAnswer::Outcome::tooLong },
        { 8 * 1024 * 1024, HttpAnswer::Outcome::tooLong },
    };

    KeepAliveServer server;
    HttpClient client;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        const auto answer = client.perform (get (server.address ("/bytes/" + std::to_string (c.bytes)), bound));

        EXPECT_EQ (answer.outcome, c.outcome);
        // A body given up is handed over empty, not cut off at the bound.
        EXPECT_EQ (answer.body.getSize(), c.outcome == HttpAnswer::Outcome::answered ? c.bytes : 0u);
    }
}

TEST (HttpClient, AnAnswersHeaderLinesAreBoundedLikeItsBody)
{
    // Each line is within curl's own bound, but there is no end to them: trailers after a
    // chunked body are not counted by curl at all, ordinary headers only up to 300 KB.
    struct Case
    {
        std::string path;
        HttpAnswer::Outcome outcome;
    };

    const Case cases[] = {
        { "/headers/10", HttpAnswer::Outcome::answered },
        { "/trailers/3", HttpAnswer::Outcome::answered },
        { "/headers/5000", HttpAnswer::Outcome::failed },
        { "/trailers/5000", HttpAnswer::Outcome::failed },
    };

    KeepAliveServer server;
    HttpClient client;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto answer = client.perform (get (server.address (c.path), 64 * 1024));

        EXPECT_EQ (answer.outcome, c.outcome);
        // Holds for the failed answers too: of 5000 lines sent, no more than 1000 may have been
        // collected.
        EXPECT_LE (answer.headers.size(), 1000);
    }

    // Trailers come after the body and are no part of the answer's header block.
    const auto trailed = client.perform (get (server.address ("/trailers/3")));
    EXPECT_EQ (trailed.body.toString(), "ok");
    EXPECT_EQ (trailed.headers["X-First"], "yes");
    EXPECT_FALSE (trailed.headers.containsKey ("X-Trailer-2"));
}

TEST (HttpClient, AHeaderLineThatIsNotUtf8IsNotKept)
{
    KeepAliveServer server;
    HttpClient client;

    // In the first value E0 promises two continuation bytes but F0 follows; in the second E2
    // promises two and only 82 comes; in the third C0 BC spells 3C, which fits in one byte. Two
    // literals are split because a hex escape takes in all hex digits after it: \xbc followed by
    // "bc" would be read as one number.
    for (const auto& [name, broken] : std::initializer_list<std::pair<const char*, std::string>> {
             { "a sequence whose lead byte promises more than follows", "a\xe0\xf0\x80\x80\xbc"
                                                                        "bc: d" },
             { "a sequence cut off at the end of the line", "abc\xe2\x82" },
             { "an overlong form", "\xc0\xbc"
                                   "abc" } })
    {
        SCOPED_TRACE (name);
        // The broken line stands before X-Kept, so the test also shows that dropping it does not
        // end the reading of the headers after it.
        server.answerWith ("/broken", "HTTP/1.1 200 OK\r\nX-Broken: " + broken + "\r\nX-Kept: yes\r\nContent-Length: 2\r\n\r\nok");

        const auto answer = client.perform (get (server.address ("/broken")));

        ASSERT_TRUE (answer.isAnswered());
        EXPECT_EQ (answer.body.toString(), "ok");
        EXPECT_EQ (answer.headers["X-Kept"], "yes");
        EXPECT_FALSE (answer.headers.containsKey ("X-Broken"));
    }
}

TEST (HttpClient, AnExchangeThatGetsNoConnectionFails)
{
    UnansweredPort port;
    HttpClient client;
    auto exchange = get ((port.baseUrl() + "/never").toStdString());
    exchange.connectionTimeoutMs = 200;

    const auto answer = client.perform (exchange);

    EXPECT_EQ (answer.outcome, HttpAnswer::Outcome::failed);
    // No status line ever arrived, so the status stays 0.
    EXPECT_EQ (answer.status, 0);
}

//==============================================================================
TEST (HttpClientTimeLimit, AnAnswerThatTricklesForeverFailsAtTheTimeLimitAndItsConnectionIsNotReused)
{
    KeepAliveServer server;
    HttpClient client;

    // Above the stall limit all along: only the time limit ends it.
    auto trickling = get (server.address ("/trickle"));
    trickling.timeLimitMs = 1000;
    const auto answer = performWithinAMinute (client, trickling);

    // Asserted, as the lines below dereference the answer.
    ASSERT_TRUE (answer.has_value()) << "the exchange was still running after a minute";
    EXPECT_EQ (answer->outcome, HttpAnswer::Outcome::failed);
    // What had trickled in by the time limit is dropped, not passed on as a short body.
    EXPECT_EQ (answer->body.getSize(), 0u);
    EXPECT_TRUE (settles (client));

    const auto next = client.perform (get (server.address ("/after")));
    EXPECT_TRUE (next.isAnswered());
    EXPECT_EQ (next.body.toString(), "/after");
    EXPECT_EQ (server.numConnections(), 2) << "the trickling connection is closed, never used for the next exchange";
}

//==============================================================================
TEST (HttpClientCancellation, AnAnswerCancelledHalfwayLeavesItsConnectionUnused)
{
    KeepAliveServer server;
    HttpClient client;
    auto trickleStarted = [&] {
        const bool asked = server.waitForRequests (1);
        // The request's arrival says nothing about the answer; the pause lets some of it reach the
        // client, so that the cancel falls in the middle of the body.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return asked;
    };

    EXPECT_EQ (cancelOnceStarted (client, get (server.address ("/trickle")), trickleStarted), HttpAnswer::Outcome::cancelled);
    EXPECT_TRUE (settles (client));

    const auto next = client.perform (get (server.address ("/after")));
    EXPECT_EQ (next.body.toString(), "/after");
    // One connection for the cancelled answer and a new one for the next: a count of 1 would mean
    // that the rest of the trickle shared a connection with "/after".
    EXPECT_EQ (server.numConnections(), 2);
}

TEST (HttpClientCancellation, AnAnswerThatNeverComesIsCancelledAndTheClientGoesOn)
{
    KeepAliveServer server;
    HttpClient client;

    EXPECT_EQ (cancelOnceStarted (client, get (server.address ("/hang")), [&] { return server.waitForRequests (1); }),
               HttpAnswer::Outcome::cancelled);
    EXPECT_TRUE (settles (client));

    const auto next = client.perform (get (server.address ("/after")));
    EXPECT_TRUE (next.isAnswered());
    EXPECT_EQ (next.body.toString(), "/after");
}

TEST (HttpClientCancellation, AConnectionThatNeverCompletesIsCancelled)
{
    UnansweredPort port;
    HttpClient client;
    // There is no server here to report a request, so the client's own count of transfers tells
    // that the exchange is under way.
    auto inProgress = [&] {
        while (client.numTransfersInProgress() == 0)
            std::this_thread::yield();

        return true;
    };

    EXPECT_EQ (cancelOnceStarted (client, get ((port.baseUrl() + "/never").toStdString()), inProgress), HttpAnswer::Outcome::cancelled);
    EXPECT_TRUE (settles (client));
}

TEST (HttpClientCancellation, AnExchangeGivenACancelledCancellationStartsNothing)
{
    KeepAliveServer server;
    HttpClient client;
    RequestCancellation cancellation;
    cancellation.cancel();

    const auto answer = client.perform (get (server.address ("/unasked")), &cancellation);

    EXPECT_EQ (answer.outcome, HttpAnswer::Outcome::cancelled);
    // Not even a connection is opened: the cancellation is seen before the transfer begins, not
    // just after it.
    EXPECT_EQ (server.numConnections(), 0);
}

TEST (HttpClientCancellation, TheClientCanGoWhileACancelledTransferIsStillOpen)
{
    KeepAliveServer server;
    auto client = std::make_unique<HttpClient>();

    EXPECT_EQ (cancelOnceStarted (*client, get (server.address ("/hang")), [&] { return server.waitForRequests (1); }),
               HttpAnswer::Outcome::cancelled);
    // No settles() before this, on purpose: the destructor may meet the cancelled transfer while
    // it is still open, and has to return all the same.
    client.reset();
}

TEST (HttpClientShared, TheProcessClientLivesWhileHeldAndIsMadeAgainAfter)
{
    // A weak pointer watches the client without keeping it alive. That it expires after the block
    // shows that shared() itself holds no lasting reference; the test needs nothing else in the
    // process to be holding the client.
    std::weak_ptr<HttpClient> first;

    {
        const auto held = HttpClient::shared();
        first = held;
        EXPECT_EQ (HttpClient::shared(), held);
    }

    EXPECT_TRUE (first.expired());
    EXPECT_NE (HttpClient::shared(), nullptr);
}
