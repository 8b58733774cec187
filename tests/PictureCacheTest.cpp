/*
 * Drives PictureCache with scripted steps and counts how often it really calls the fetch it is
 * handed. The table tests go through CountingFetcher, whose per-address counts tell a kept file or
 * a shared failure (count unchanged) from a new fetch (count raised). Steps within a case depend
 * on those before them, so their order matters, and each case starts with a new cache and new
 * counts. The last two tests call the cache directly, to abandon a fetch and to make one throw
 * while another asker waits.
 */
#include <gtest/gtest.h>

#include "sync/PictureCache.h"

#include <atomic>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

// The process's picture files by address: each fetched once while kept, within a bound in bytes.

namespace
{
    // The size grows with the width, so a test can pick how many bytes a file takes without
    // decoding anything.
    PictureFile pictureOfWidth (int width)
    {
        // A plug-in-size file is kept without its picture: its text, as long as the width, is what counts.
        return { {}, juce::String::repeatedString ("A", width), "key" };
    }

    /** Fetches through the cache and counts the fetches of each address. */
    struct CountingFetcher
    {
        // The count is raised before the result is known, so failed fetches count too. A width of
        // 0 makes the fetch fail, and the last callback says that the asker never gives up.
        std::optional<PictureFile> get (PictureCache& cache, const juce::String& address, int width, juce::uint64 asker = 1)
        {
            return cache.get (
                address,
                asker,
                [&]() -> std::optional<PictureFile> {
                    ++fetches[address];
                    return width > 0 ? std::optional<PictureFile> (pictureOfWidth (width)) : std::nullopt;
                },
                [] { return false; });
        }

        std::map<juce::String, int> fetches;
    };
} // namespace

TEST (PictureCache, KeepsWhatFitsAndDropsTheLeastRecentlyUsed)
{
    // Measured with the cache's own bytesOf, so the bounds below hold exactly one, two or three
    // such files whatever a file costs besides its text.
    const auto tenPixels = PictureCache::bytesOf (pictureOfWidth (10));

    struct Step
    {
        const char* address;
        int width; ///< 0: the fetch gives no picture
        int fetchesAfterwards;
    };

    struct Case
    {
        const char* name;
        size_t bound;
        std::vector<Step> steps;
    };

    // In the third case the bound holds two files. Asking for a again makes b the oldest, so c
    // pushes b out: a still stands at one fetch, and b needs a second.
    const Case cases[] = {
        { "a kept file is fetched once", 3 * tenPixels, { { "a", 10, 1 }, { "a", 10, 1 } } },
        { "a failed fetch is not kept", 3 * tenPixels, { { "a", 0, 1 }, { "a", 10, 2 }, { "a", 10, 2 } } },
        { "the least recently used goes first",
          2 * tenPixels,
          { { "a", 10, 1 }, { "b", 10, 1 }, { "a", 10, 1 }, { "c", 10, 1 }, { "a", 10, 1 }, { "b", 10, 2 } } },
        { "a file larger than the bound is never kept", tenPixels, { { "big", 20, 1 }, { "big", 20, 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PictureCache cache (c.bound);
        CountingFetcher fetcher;

        for (const auto& step : c.steps)
        {
            const auto picture = fetcher.get (cache, step.address, step.width);
            EXPECT_EQ (picture.has_value(), step.width > 0) << step.address;
            EXPECT_EQ (fetcher.fetches[step.address], step.fetchesAfterwards) << step.address;
            // Checked after every step, so the bound must also hold right after a file too large
            // for it was fetched and handed out.
            EXPECT_LE (cache.bytesKept(), c.bound);
        }
    }
}

TEST (PictureCache, AFailureIsHandedToEachAskerOnce)
{
    struct Step
    {
        const char* address;
        juce::uint64 asker;
        int width; ///< 0: the fetch gives no picture
        int fetchesAfterwards;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };

    // In the first case asker 1 fetches and fails, and askers 2 and 3 take that failure without a
    // fetch. Asker 2 was already told, so its next call fetches again (count 2). That new failure
    // is then handed to 1 and 3, and only when 3 asks once more does the count reach 3.
    const Case cases[] = {
        { "the others take the failure, and a round later one of them tries again for all",
          { { "a", 1, 0, 1 }, { "a", 2, 0, 1 }, { "a", 3, 0, 1 }, { "a", 2, 0, 2 }, { "a", 1, 0, 2 }, { "a", 3, 0, 2 }, { "a", 3, 0, 3 } } },
        { "a file that then arrives is kept for everyone", { { "a", 1, 0, 1 }, { "a", 1, 10, 2 }, { "a", 2, 10, 2 }, { "a", 1, 10, 2 } } },
        { "another file's failure is its own", { { "a", 1, 0, 1 }, { "b", 1, 10, 1 }, { "b", 2, 10, 1 }, { "a", 2, 0, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PictureCache cache;
        CountingFetcher fetcher;

        for (const auto& step : c.steps)
        {
            const auto picture = fetcher.get (cache, step.address, step.width, step.asker);
            EXPECT_EQ (picture.has_value(), step.width > 0) << step.address << " asked by " << step.asker;
            EXPECT_EQ (fetcher.fetches[step.address], step.fetchesAfterwards) << step.address << " asked by " << step.asker;
        }
    }
}

TEST (PictureCache, AFailureIsForgottenOnceItsTimeHasPassed)
{
    struct Step
    {
        int atMs; ///< on the cache's clock
        juce::String address;
        juce::uint64 asker;
        int width; ///< 0: the fetch gives no picture
        int fetchesAfterwards;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };

    // Steps sit 1 ms before and after this limit, so they follow the constant if it changes. In
    // the first case asker 3 was never told of the failure, so its fetch at shared + 1 can only
    // come from the time having passed.
    const auto shared = static_cast<int> (std::chrono::milliseconds (PictureCache::failureSharedFor).count());
    std::vector<Case> cases = {
        { "taken within its time, fetched again after it",
          { { 0, "a", 1, 0, 1 }, { shared - 1, "a", 2, 0, 1 }, { shared + 1, "a", 3, 0, 2 }, { shared + 2, "a", 2, 0, 2 } } },
        { "a failure recorded again has its own time",
          { { 0, "a", 1, 0, 1 },
            { 30000, "a", 1, 0, 2 },
            { shared + 1, "a", 2, 0, 2 },
            { 30000 + shared - 1, "a", 3, 0, 2 },
            { 30000 + shared + 1, "a", 3, 0, 3 } } },
        { "a file that arrived after failing stays kept",
          { { 0, "a", 1, 0, 1 }, { 1000, "a", 1, 10, 2 }, { shared + 1, "b", 1, 10, 1 }, { shared + 2, "a", 2, 10, 2 } } },
    };

    // Many files failing one after another: at any time, those that failed within the time
    // are taken and those before it are fetched again.
    constexpr int files = 100, apartMs = 500, laterMs = 60000;
    // File i fails at i * 500 ms, the last one at 49500, so time still runs forward when asker 2
    // asks for all of them at 60000.
    Case many { "many files failing one after another", {} };

    for (int i = 0; i < files; ++i)
        many.steps.push_back ({ i * apartMs, "f" + juce::String (i), 1, 0, 1 });

    // A file is expected to be fetched twice only if its failure is older than the limit. The
    // comparison is strict: a failure exactly as old as the limit is still shared.
    for (int i = 0; i < files; ++i)
        many.steps.push_back ({ laterMs, "f" + juce::String (i), 2, 0, i * apartMs < laterMs - shared ? 2 : 1 });

    cases.push_back (many);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = PictureCache::Clock::now();
        std::chrono::milliseconds elapsed { 0 };
        // The clock reads elapsed by reference, so each step moves the cache's time by setting it,
        // and no test has to sleep. Both variables must outlive the cache.
        PictureCache cache (PictureCache::defaultMaximumBytes, [&] { return start + elapsed; });
        CountingFetcher fetcher;

        for (const auto& step : c.steps)
        {
            elapsed = std::chrono::milliseconds (step.atMs);
            const auto picture = fetcher.get (cache, step.address, step.width, step.asker);
            EXPECT_EQ (picture.has_value(), step.width > 0) << step.address << " asked by " << step.asker << " at " << step.atMs;
            EXPECT_EQ (fetcher.fetches[step.address], step.fetchesAfterwards) << step.address << " asked by " << step.asker << " at " << step.atMs;
        }
    }
}

TEST (PictureCache, AnAbandonedFetchIsNoFailureOfTheFile)
{
    PictureCache cache;
    CountingFetcher fetcher;

    // The asker went away while its file was on its way.
    EXPECT_FALSE (cache.get (
                           "a", 1, [] { return std::optional<PictureFile>(); }, [] { return true; })
                      .has_value());

    // Had the empty result been recorded as a failure, asker 2 would have been handed it without a
    // fetch. The abandoned fetch did not go through the fetcher, so the count is 1.
    EXPECT_TRUE (fetcher.get (cache, "a", 10, 2).has_value());
    EXPECT_EQ (fetcher.fetches["a"], 1);
}

TEST (PictureCache, AFetchThatThrowsReleasesWhoeverWaitsForIt)
{
    PictureCache cache;
    // The two threads meet through these flags: the first asker reports that it is fetching, then
    // holds its fetch open until the second is waiting.
    std::atomic<bool> firstFetches { false }, secondAskerWaits { false };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    // The first asker's fetch throws once the second one waits for it.
    auto first = std::async (std::launch::async, [&] {
        return cache.get (
            "a",
            1,
            [&]() -> std::optional<PictureFile> {
                firstFetches = true;

                // The deadline ends the spin even if the second asker never waits, so a failing
                // test does not hang.
                while (! secondAskerWaits && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();

                throw std::runtime_error ("no picture");
            },
            [] { return false; });
    });

    // The second call must come while the first fetch is under way; otherwise it would start a
    // fetch of its own instead of waiting.
    while (! firstFetches && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    int secondFetches = 0;
    const auto second = cache.get (
        "a",
        2,
        [&] {
            ++secondFetches;
            return std::optional<PictureFile> (pictureOfWidth (10));
        },
        [&] {
            // The cache asks this while the second asker waits, so it doubles as the signal that
            // lets the first fetch throw. It gives up only after the deadline.
            secondAskerWaits = true;
            return std::chrono::steady_clock::now() > deadline;
        });

    // An empty result alone could also mean that the second asker gave up, so the time is checked
    // as well.
    EXPECT_LT (std::chrono::steady_clock::now(), deadline) << "the second asker waited until it gave up";
    EXPECT_FALSE (second.has_value()) << "the failure is shared with whoever waited for it";
    EXPECT_EQ (secondFetches, 0);

    std::optional<PictureFile> firstResult;
    // The future rethrows whatever left the first call, so this shows that the cache turned the
    // exception into an empty result.
    EXPECT_NO_THROW (firstResult = first.get());
    EXPECT_FALSE (firstResult.has_value());
}
