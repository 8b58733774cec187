/*
 * Makes two askers overlap on the same key while the fetch that should serve them throws. The two
 * flags force the order: the second asks once the first fetch is running, and that fetch throws
 * once the second waits. One five-second deadline bounds the waiting loops.
 */
#include <gtest/gtest.h>

#include "sync/SharedFetch.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

// One fetch serving every instance that asks for the same thing at once, whatever the fetch does.

TEST (SharedFetch, AFetchThatThrowsReleasesWhoeverWaitsForIt)
{
    using Clock = std::chrono::steady_clock;
    SharedFetch<int> shared;
    std::atomic<bool> firstFetches { false }, secondAskerWaits { false };
    const auto deadline = Clock::now() + std::chrono::seconds (5);
    const auto beforeBoth = Clock::now();

    // The first asker's fetch throws once the second one waits for it.
    auto first = std::async (std::launch::async, [&] {
        return shared.get (
            { "key", 1, beforeBoth },
            [&]() -> std::shared_ptr<const int> {
                firstFetches = true;

                while (! secondAskerWaits && Clock::now() < deadline)
                    std::this_thread::yield();

                throw std::runtime_error ("no answer");
            },
            [] { return false; });
    });

    while (! firstFetches && Clock::now() < deadline)
        std::this_thread::yield();

    const auto second = shared.get (
        { "key", 2, beforeBoth },
        [] { return std::make_shared<const int> (2); },
        [&] {
            // Being asked whether to give up shows that the second asker is waiting, which lets
            // the first fetch throw.
            secondAskerWaits = true;
            return Clock::now() > deadline;
        });

    EXPECT_LT (Clock::now(), deadline) << "the second asker waited until it gave up";
    ASSERT_NE (second, nullptr) << "whoever waited for a fetch that threw fetches itself";
    EXPECT_EQ (*second, 2);

    std::shared_ptr<const int> firstResult;
    // A future rethrows whatever escaped its task, so this also shows that get() turned the
    // exception into a null result.
    EXPECT_NO_THROW (firstResult = first.get());
    EXPECT_EQ (firstResult, nullptr);
}
