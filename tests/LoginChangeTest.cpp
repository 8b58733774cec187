/*
 * Checks LoginChange through two tables of cases, with no processor or service running. The first
 * test turns each row's requests into changes, adds them in order to one queue and compares what
 * is left waiting. The second asks a logout whether it ends a given stored login. The two gates
 * are shared by the cases and serve only to tell the requesters apart.
 */
#include <gtest/gtest.h>

#include "model/LoginChange.h"

#include <deque>
#include <vector>

// Which changes of the login a newer one replaces while they wait for the settings lock, and
// which stored logins a logout ends.

namespace
{
    using Kind = LoginChange::Kind;

    /** Two instances asking for changes: each is told apart by its gate. */
    const auto instanceA = std::make_shared<ProcessorGate>();
    const auto instanceB = std::make_shared<ProcessorGate>();

    struct Asked
    {
        Kind kind;
        std::shared_ptr<ProcessorGate> by;
        const char* token = ""; ///< a login's or move's token; a logout's ended token
    };

    struct Waiting
    {
        Kind kind;
        // Empty for a logout, whose tokens go into endedTokens instead.
        const char* token;
        // Expected true only where a logout took the place of a waiting login.
        bool endsAnyLogin;
    };

    LoginChange changeFor (const Asked& asked)
    {
        LoginChange change;
        change.kind = asked.kind;
        change.requesterGate = asked.by;

        if (asked.kind == Kind::logout)
            change.endedTokens.add (asked.token);
        else
            change.token = asked.token;

        return change;
    }
}

TEST (LoginChangeTest, ANewerChangeReplacesTheOlderOnesItMakesNeedless)
{
    struct Case
    {
        const char* name;
        std::vector<Asked> asked;
        std::vector<Waiting> waiting;
        const char* tokenAfter;
    };

    // A logout replaces a waiting login if the same instance asked for it or if it ends that
    // login's token. With B's login "u" waiting, A's logout of "alice" matches neither, so both
    // stay queued; A's logout of "u" matches the token and stands alone, now ending any login. A
    // move never displaces a waiting login, and a logout that replaces a move does not gain the
    // flag.
    const Case cases[] = {
        { "a login, then a logout of the same instance", { { Kind::login, instanceA, "u" }, { Kind::logout, instanceA, "alice" } }, { { Kind::logout, "", true } }, "" },
        { "a logout, then a login", { { Kind::logout, instanceA, "alice" }, { Kind::login, instanceA, "u" } }, { { Kind::login, "u", false } }, "u" },
        { "a login, then another", { { Kind::login, instanceA, "u" }, { Kind::login, instanceB, "v" } }, { { Kind::login, "v", false } }, "v" },
        { "another instance's login, then a logout of an older one",
          { { Kind::login, instanceB, "u" }, { Kind::logout, instanceA, "alice" } },
          { { Kind::login, "u", false }, { Kind::logout, "", false } },
          "" },
        { "another instance's login, then a logout of that login", { { Kind::login, instanceB, "u" }, { Kind::logout, instanceA, "u" } }, { { Kind::logout, "", true } }, "" },
        { "two logouts", { { Kind::logout, instanceA, "alice" }, { Kind::logout, instanceB, "bob" } }, { { Kind::logout, "", false } }, "" },
        { "a login, then a move into the store", { { Kind::login, instanceA, "u" }, { Kind::moveIntoStore, instanceB, "t" } }, { { Kind::login, "u", false } }, "u" },
        { "a move into the store, then a logout", { { Kind::moveIntoStore, instanceA, "t" }, { Kind::logout, instanceA, "t" } }, { { Kind::logout, "", false } }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::deque<LoginChange> queue;

        for (const auto& asked : c.asked)
            changeFor (asked).addTo (queue);

        // Stops the test on a mismatch, because the loop below indexes the expected rows by queue
        // position.
        ASSERT_EQ (queue.size(), c.waiting.size());

        for (size_t i = 0; i < queue.size(); ++i)
        {
            EXPECT_EQ (queue[i].kind, c.waiting[i].kind);
            EXPECT_EQ (queue[i].token, c.waiting[i].token);
            EXPECT_EQ (queue[i].endsAnyLogin, c.waiting[i].endsAnyLogin);
        }

        // The newest change decides: where login "u" waits ahead of a logout, the expected token
        // is still empty.
        EXPECT_EQ (queue.back().tokenAfter(), juce::String (c.tokenAfter));
    }
}

TEST (LoginChangeTest, ALogoutEndsOnlyTheLoginsItWasAskedToEnd)
{
    LoginFileValues known;
    known.kept = "secret-service:marker-1";

    LoginFileValues other;
    other.kept = "secret-service:marker-2";

    LoginFileValues plain;
    plain.hasPlain = true;
    plain.plain = "bob";

    // Knows its login in two ways, by the token "alice" and by the file values that stood for it.
    LoginChange logout;
    logout.kind = Kind::logout;
    logout.endedTokens.add ("alice");
    logout.endedValues.push_back (known);

    // A copy that differs in one flag, so a different answer for the same stored login comes from
    // that flag alone.
    LoginChange endingAny = logout;
    endingAny.endsAnyLogin = true;

    struct Case
    {
        const char* name;
        const LoginChange& change;
        LoginFileValues stored;
        // The token that the stored values stand for, or empty if there is none or it cannot be
        // told.
        const char* storedToken;
        bool ends;
    };

    // The values in `other` are not among the ended ones, so the token decides: "alice" is ended,
    // while an empty token leaves the login alone. The values in `known` are enough even with an
    // empty token. "bob" matches neither list and goes only when endsAnyLogin is set.
    const Case cases[] = {
        { "nothing stored", logout, {}, "", true },
        { "the values it knew", logout, known, "", true },
        { "another kept value that stands for its token", logout, other, "alice", true },
        { "another kept value the store cannot tell", logout, other, "", false },
        { "another login", logout, plain, "bob", false },
        { "another login, by a logout that replaced a login", endingAny, plain, "bob", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.change.ends (c.stored, c.storedToken), c.ends);
    }
}
