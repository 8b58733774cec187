#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "sync/ProcessAnswers.h"

#include <chrono>

// The answers the process keeps for instances yet to be opened: under a digest of the login,
// forgotten with the login, and while no instance lives, forgotten as they grow too old.

namespace
{
    using namespace std::chrono_literals;

    constexpr const char* address = "http://127.0.0.1:8787/api/v1/me";
    constexpr const char* login = "Bearer secret-token-of-alice";
    constexpr juce::uint64 asker = 1;

    /** Keeps a "/me" answer for the login, as a user sync does. */
    void keepUserAnswer (ProcessAnswers& answers, const juce::String& authorization = login)
    {
        const auto kept = answers.users->get (
            { ProcessAnswers::keyFor (address, authorization), asker, ProcessAnswers::Clock::now() },
            [] { return std::make_shared<const SharedUserAnswer> (SharedUserAnswer { 200, "{}" }); },
            [] { return false; });
        ASSERT_NE (kept, nullptr);
    }
} // namespace

TEST (ProcessAnswers, KeysTellLoginsAndAddressesApartAndHoldNoToken)
{
    const auto key = ProcessAnswers::keyFor (address, login);

    EXPECT_FALSE (key.contains ("secret-token-of-alice"));
    EXPECT_EQ (key, ProcessAnswers::keyFor (address, login));
    EXPECT_NE (key, ProcessAnswers::keyFor (address, "Bearer secret-token-of-bob"));
    EXPECT_NE (key, ProcessAnswers::keyFor ("http://127.0.0.1:8788/api/v1/me", login));
    EXPECT_NE (key, ProcessAnswers::keyFor (address, {}));
}

TEST (ProcessAnswers, AnEndedLoginIsForgottenAndOnlyIt)
{
    ProcessAnswers answers { ProcessAnswers::openingAge };
    keepUserAnswer (answers);
    keepUserAnswer (answers, "Bearer another");
    ASSERT_TRUE (answers.holdsLogin (login));

    answers.forgetLogin (login);

    EXPECT_FALSE (answers.holdsLogin (login));
    EXPECT_TRUE (answers.holdsLogin ("Bearer another"));
}

TEST (ProcessAnswers, AnAnswerOnItsWayWhenItsLoginEndsGoesToItsAskerAlone)
{
    ProcessAnswers answers { ProcessAnswers::openingAge };
    const auto now = ProcessAnswers::Clock::now();

    const auto answer = answers.users->get (
        { ProcessAnswers::keyFor (address, login), asker, now },
        [&] {
            answers.forgetLogin (login);
            return std::make_shared<const SharedUserAnswer> (SharedUserAnswer { 200, "{}" });
        },
        [] { return false; });

    EXPECT_NE (answer, nullptr);
    EXPECT_FALSE (answers.holdsLogin (login));

    // Another asker who would take it fetches for itself.
    bool fetched = false;
    answers.users->get (
        { ProcessAnswers::keyFor (address, login), asker + 1, now },
        [&] {
            fetched = true;
            return std::make_shared<const SharedUserAnswer>();
        },
        [] { return false; });
    EXPECT_TRUE (fetched);
}

TEST (ProcessAnswers, WithNoInstanceAnswersAreKeptUntilTooOldToBeTaken)
{
    struct Case
    {
        const char* name;
        std::chrono::milliseconds keptFor;
        bool forgotten;
    };

    // A day stands for an age nothing in the test reaches; a few milliseconds for one it passes.
    const Case cases[] = {
        { "younger than an opening instance takes", 24h, false },
        { "older than that", 5ms, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessAnswers answers { c.keptFor };
        answers.instancesOpened();
        keepUserAnswer (answers);
        answers.instancesGone();

        if (c.forgotten)
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ! answers.holdsLogin (login); }));
        else
            EXPECT_TRUE (answers.holdsLogin (login));

        // An instance that comes again looks after the answers itself.
        answers.instancesOpened();
    }
}
