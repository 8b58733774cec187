#pragma once

#include "sync/PictureFile.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>

/**
    The picture files of a process by address, so that instances bound to the same track
    download and decode each file once.

    Bounded in bytes (decoded pixels and archived text): the least recently used files go
    first. The plug-in-size files are kept without their pictures (Keeps::files): the one who
    fetched a file gets its decoded picture, and the others get the file alone (its image
    invalid), whose picture the process's decoded-picture cache keeps by content or decodes
    again when it is shown. Anyone who asks for a file while it is being fetched waits for that fetch, and is
    released by it whatever happens to it: a fetch that throws counts as one that failed.

    A failure is shared the way the syncs' answers are: every asker takes it once, and one
    that asks again (its next round) fetches again, which the others then take. So instances
    bound to the same track ask for a failing file once a round between them, not once each,
    and each still decides for itself when to try again.
*/
class PictureCache
{
public:
    /** Fetches and decodes a file; nothing when it gave no picture. */
    using Fetch = std::function<std::optional<PictureFile>()>;

    /** Whether the asker has gone and no longer wants the picture. Asked again once its own
        fetch failed: whether that failure was the asker's own (its transfer cancelled, its
        decoding budget spent) rather than the file's, and so nothing to hand to others. */
    using Abandoned = std::function<bool()>;

    static constexpr size_t defaultMaximumBytes = 64 * 1024 * 1024;

    using Clock = std::chrono::steady_clock;

    /** What is kept of a fetched file: its text alone, or its text and its picture. */
    enum class Keeps
    {
        files,
        pictures
    };

    /** now: the time failures are recorded and forgotten by (tests pass one of their own). */
    explicit PictureCache (size_t maximumBytes = defaultMaximumBytes,
                           std::function<Clock::time_point()> now = Clock::now,
                           Keeps keeps = Keeps::files);

    /** The picture at the address: kept, fetched by someone else meanwhile, or fetched now.
        Nothing when the fetch failed, or a failure the asker has not taken yet is recent
        (asker: who asks, telling the instances apart). A fetch its asker abandoned, or that
        failed for a reason of the asker's own, fails for nobody else. Any thread; the fetch runs without any lock held. */
    std::optional<PictureFile> get (const juce::String& address, juce::uint64 asker, const Fetch& fetch, const Abandoned& abandoned);

    /** How long a failure is handed to those who have not taken it: longer than the
        instances' round of 30 s, so that the rounds of every instance fall within one
        failure, yet an instance that binds the track later does not take a failure much
        older than a round. */
    static constexpr std::chrono::seconds failureSharedFor { 45 };

    /** The picture at the address if it is kept (which counts as a use); never fetches nor
        waits for a fetch. Any thread. */
    std::optional<PictureFile> find (const juce::String& address);

    /** The bytes the kept pictures take. Any thread. */
    size_t bytesKept() const;

    /** What a picture is counted at. */
    static size_t bytesOf (const PictureFile& picture);

private:
    struct Kept
    {
        PictureFile picture;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    struct Failure
    {
        Clock::time_point at;
        std::set<juce::uint64> takers;
        juce::uint64 record = 0; ///< tells it apart from the address's earlier failures
    };

    /** A failure as it was recorded, in the order of recording (which is the order of time). */
    struct Recorded
    {
        Clock::time_point at;
        juce::String address;
        juce::uint64 record = 0;
    };

    void keep (const juce::String& address, const PictureFile& picture);
    void dropLeastRecentlyUsed();
    void recordFailure (const juce::String& address, juce::uint64 asker);

    /** Forgets the failures older than failureSharedFor: only those, swept from the front of
        the records (every get does it, under the one lock every instance's fetches share). */
    void forgetOldFailures();
    static std::optional<PictureFile> fetchOrFail (const Fetch& fetch);

    const size_t maximumBytes;
    const std::function<Clock::time_point()> now;
    const Keeps keeps;

    mutable std::mutex mutex;
    std::condition_variable fetched;
    std::map<juce::String, Kept> kept;
    std::set<juce::String> fetching;
    std::map<juce::String, Failure> failures;
    std::deque<Recorded> failuresByAge; ///< also those replaced or cleared since, until swept
    juce::uint64 failuresRecorded = 0;
    size_t totalBytes = 0;
    juce::uint64 uses = 0;
};
