#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

/**
    One fetch serving every instance in the process that asks for the same thing.

    Instances that hold the same login ask the service the same questions every round. The
    first one to ask fetches; an instance that asks while that fetch is on its way waits for
    it, and one that asks later takes its result while the result is recent enough for it.
    An instance never takes the same result twice: when it asks again it wants a newer one,
    so a lone instance fetches every time, exactly as if nothing were shared.

    Results are told apart by a key that holds everything that decides them (the login),
    so different logins never share. A fetch that was abandoned (its instance went away)
    gives nothing to share, and whoever waited for it fetches itself; so does a fetch that
    threw, which its asker takes as abandoned too.
*/
template <typename Result>
class SharedFetch
{
public:
    using Clock = std::chrono::steady_clock;

    /** Fetches a result; null when the fetch was abandoned. */
    using Fetch = std::function<std::shared_ptr<const Result>()>;

    /** Whether the asker has gone and no longer wants a result. */
    using Abandoned = std::function<bool()>;

    /** Whether anyone still holds what was made from a result. */
    using StillUsed = std::function<bool (const Result&)>;

    /** stillUsed: when given, a result nobody uses any more is freed at the next request,
        however recent it is (for results too large to keep for a while just in case). */
    explicit SharedFetch (StillUsed stillUsedToUse = {}) :
        stillUsed (std::move (stillUsedToUse)) {}

    /** What one instance asks for. */
    struct Ask
    {
        juce::String key;

        /** Who asks: the same result is handed to each asker once. */
        juce::uint64 asker = 0;

        /** The oldest start of a fetch whose result the asker takes. */
        Clock::time_point sentAfter;
    };

    /** A result for the asker: a shared one when there is one that suits it, or the one it
        fetches now. Null when the asker gave up waiting, or its own fetch was abandoned.
        Any thread; the fetch runs without any lock held. */
    std::shared_ptr<const Result> get (const Ask& ask, const Fetch& fetch, const Abandoned& abandoned)
    {
        std::unique_lock<std::mutex> lock (mutex);
        forgetOldResults (std::min (ask.sentAfter, Clock::now()));

        for (;;)
        {
            auto& entry = entries[ask.key];

            if (entry.result != nullptr && entry.sentAt >= ask.sentAfter && entry.takers.count (ask.asker) == 0)
            {
                entry.takers.insert (ask.asker);
                return entry.result;
            }

            if (entry.fetching == 0 || entry.latestFetchSentAt < ask.sentAfter || entry.latestFetcher == ask.asker)
                break;

            if (abandoned())
                return nullptr;

            changed.wait_for (lock, abandonCheckInterval);
        }

        const auto sentAt = Clock::now();

        {
            auto& entry = entries[ask.key];
            ++entry.fetching;
            entry.latestFetchSentAt = sentAt;
            entry.latestFetcher = ask.asker;
        }

        lock.unlock();
        auto result = fetchOrNothing (fetch);
        lock.lock();

        auto& entry = entries[ask.key];
        --entry.fetching;

        // A result of a request sent before its key was forgotten goes to its asker alone.
        if (result != nullptr && sentAt > entry.forgottenAt && (entry.result == nullptr || sentAt >= entry.sentAt))
        {
            entry.result = result;
            entry.sentAt = sentAt;
            entry.takers = { ask.asker };
        }

        lock.unlock();
        changed.notify_all();
        return result;
    }

    /** Forgets every result whose key starts with the prefix (all the answers of a login that
        ended); a fetch on its way for one of them keeps its result to its asker alone. Any thread. */
    void forgetKeysStartingWith (const juce::String& prefix)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto now = Clock::now();

        for (auto it = entries.begin(); it != entries.end();)
        {
            if (! it->first.startsWith (prefix))
            {
                ++it;
            }
            else if (it->second.fetching == 0)
            {
                it = entries.erase (it);
            }
            else
            {
                it->second.result = nullptr;
                it->second.takers.clear();
                it->second.forgottenAt = now;
                ++it;
            }
        }
    }

    /** Forgets every result of a request sent before that time. Returns when the oldest one
        left was sent (a fetch on its way counts as sent now), or nothing when none is left.
        Any thread. */
    std::optional<Clock::time_point> forgetSentBefore (Clock::time_point oldest)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::optional<Clock::time_point> oldestLeft;

        for (auto it = entries.begin(); it != entries.end();)
        {
            const auto& entry = it->second;

            if (entry.fetching == 0 && (entry.result == nullptr || entry.sentAt < oldest))
            {
                it = entries.erase (it);
                continue;
            }

            const auto sent = entry.fetching > 0 ? Clock::now() : entry.sentAt;
            oldestLeft = oldestLeft.has_value() ? std::min (*oldestLeft, sent) : sent;
            ++it;
        }

        return oldestLeft;
    }

    /** Whether a result or a fetch is kept under a key that starts with the prefix. Any thread. */
    bool holdsKeyStartingWith (const juce::String& prefix)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        return std::any_of (entries.begin(), entries.end(), [&] (const auto& keyed) {
            return keyed.first.startsWith (prefix) && (keyed.second.result != nullptr || keyed.second.fetching > 0);
        });
    }

private:
    static std::shared_ptr<const Result> fetchOrNothing (const Fetch& fetch)
    {
        // Whoever waits for this fetch must be released whatever it does, and the thread it
        // runs on is one of ours, which an exception would end the host with.
        try
        {
            return fetch();
        }
        catch (...)
        {
            return nullptr;
        }
    }

    struct Entry
    {
        std::shared_ptr<const Result> result;
        Clock::time_point sentAt;
        std::set<juce::uint64> takers;

        int fetching = 0;
        Clock::time_point latestFetchSentAt;
        juce::uint64 latestFetcher = 0;

        /** When the key was last forgotten while a fetch was on its way. */
        Clock::time_point forgottenAt;
    };

    /** Results older than anyone takes (those of a login that ended, among others) and those
        nobody uses are freed. */
    void forgetOldResults (Clock::time_point oldestWanted)
    {
        for (auto it = entries.begin(); it != entries.end();)
        {
            const auto& entry = it->second;
            const bool unused = stillUsed != nullptr && entry.result != nullptr && ! stillUsed (*entry.result);

            if (entry.fetching == 0 && (unused || entry.sentAt < oldestWanted - keepAfterUse))
                it = entries.erase (it);
            else
                ++it;
        }
    }

    static constexpr std::chrono::milliseconds abandonCheckInterval { 50 };
    static constexpr std::chrono::seconds keepAfterUse { 60 };

    const StillUsed stillUsed;

    std::mutex mutex;
    std::condition_variable changed;
    std::map<juce::String, Entry> entries;
};
