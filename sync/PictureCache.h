#pragma once

#include "sync/PictureFile.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>

/**
    The picture files of a process by address, so that instances bound to the same track
    download and decode each file once.

    Bounded in bytes (decoded pixels and archived text): the least recently used files go
    first. A file that failed is not kept, so each instance decides for itself when to try
    it again. Anyone who asks for a file while it is being fetched waits for that fetch.
*/
class PictureCache
{
public:
    /** Fetches and decodes a file; nothing when it gave no picture. */
    using Fetch = std::function<std::optional<PictureFile>()>;

    /** Whether the asker has gone and no longer wants the picture. */
    using Abandoned = std::function<bool()>;

    static constexpr size_t defaultMaximumBytes = 64 * 1024 * 1024;

    explicit PictureCache (size_t maximumBytes = defaultMaximumBytes);

    /** The picture at the address: kept, fetched by someone else meanwhile, or fetched now.
        Any thread; the fetch runs without any lock held. */
    std::optional<PictureFile> get (const juce::String& address, const Fetch& fetch, const Abandoned& abandoned);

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

    void keep (const juce::String& address, const PictureFile& picture);
    void dropLeastRecentlyUsed();

    const size_t maximumBytes;

    mutable std::mutex mutex;
    std::condition_variable fetched;
    std::map<juce::String, Kept> kept;
    std::set<juce::String> fetching;
    size_t totalBytes = 0;
    juce::uint64 uses = 0;
};
