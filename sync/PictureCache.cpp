#include "sync/PictureCache.h"

#include <algorithm>
#include <chrono>

namespace
{
    constexpr std::chrono::milliseconds abandonCheckInterval { 50 };
}

PictureCache::PictureCache (size_t maximum, std::function<Clock::time_point()> clock, Keeps toKeep) :
    maximumBytes (maximum), now (std::move (clock)), keeps (toKeep) {}

size_t PictureCache::bytesOf (const PictureFile& picture)
{
    // A 1000 by 500 image counts as 2,000,000 bytes plus its Base64 text.
    constexpr size_t bytesPerPixel = 4;
    const auto pixels = static_cast<size_t> (juce::jmax (0, picture.image.getWidth()))
                        * static_cast<size_t> (juce::jmax (0, picture.image.getHeight()));
    return pixels * bytesPerPixel + static_cast<size_t> (picture.base64.getNumBytesAsUTF8());
}

std::optional<PictureFile> PictureCache::get (const juce::String& address, juce::uint64 asker, const Fetch& fetch, const Abandoned& abandoned)
{
    std::unique_lock<std::mutex> lock (mutex);
    forgetOldFailures();

    for (;;)
    {
        if (auto found = kept.find (address); found != kept.end())
        {
            found->second.lastUse = ++uses;
            return found->second.picture;
        }

        if (auto failure = failures.find (address); failure != failures.end() && failure->second.takers.insert (asker).second)
            return std::nullopt;

        if (fetching.count (address) == 0)
            break;

        if (abandoned())
            return std::nullopt;

        fetched.wait_for (lock, abandonCheckInterval);
    }

    fetching.insert (address);
    lock.unlock();
    auto picture = fetchOrFail (fetch);

    // A transfer cancelled because its asker went away says nothing about the file.
    const bool gaveUp = ! picture.has_value() && abandoned();
    lock.lock();
    fetching.erase (address);

    if (picture.has_value())
    {
        failures.erase (address);
        keep (address, *picture);
    }
    else if (! gaveUp)
    {
        recordFailure (address, asker);
    }

    lock.unlock();
    fetched.notify_all();
    return picture;
}

std::optional<PictureFile> PictureCache::fetchOrFail (const Fetch& fetch)
{
    // Whoever waits for this fetch must be released whatever it does, and the thread it
    // runs on is one of ours, which an exception would end the host with.
    try
    {
        return fetch();
    }
    catch (...)
    {
        return std::nullopt;
    }
}

void PictureCache::recordFailure (const juce::String& address, juce::uint64 asker)
{
    const auto at = now();
    failures[address] = { at, { asker }, ++failuresRecorded };
    failuresByAge.push_back ({ at, address, failuresRecorded });
}

void PictureCache::forgetOldFailures()
{
    const auto oldest = now() - failureSharedFor;

    while (! failuresByAge.empty() && failuresByAge.front().at < oldest)
    {
        // The address may have failed again since (a record of its own, further back) or
        // arrived: only the very failure recorded then goes.
        const auto& recorded = failuresByAge.front();

        if (const auto failure = failures.find (recorded.address); failure != failures.end() && failure->second.record == recorded.record)
            failures.erase (failure);

        failuresByAge.pop_front();
    }
}

void PictureCache::keep (const juce::String& address, const PictureFile& fetched)
{
    // A file alone: its decoded picture is the decoded-picture cache's, by content.
    const auto picture = keeps == Keeps::files ? PictureFile { {}, fetched.base64, fetched.key } : fetched;
    const auto bytes = bytesOf (picture);

    // One file larger than the whole cache would only push everything else out.
    if (bytes > maximumBytes)
        return;

    if (auto previous = kept.find (address); previous != kept.end())
    {
        totalBytes -= previous->second.bytes;
        kept.erase (previous);
    }

    totalBytes += bytes;
    kept[address] = { picture, bytes, ++uses };

    while (totalBytes > maximumBytes)
        dropLeastRecentlyUsed();
}

void PictureCache::dropLeastRecentlyUsed()
{
    const auto oldest = std::min_element (kept.begin(), kept.end(),
                                          [] (const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    totalBytes -= oldest->second.bytes;
    kept.erase (oldest);
}

size_t PictureCache::bytesKept() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return totalBytes;
}

std::optional<PictureFile> PictureCache::find (const juce::String& address)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = kept.find (address);

    if (found == kept.end())
        return std::nullopt;

    found->second.lastUse = ++uses;
    return found->second.picture;
}
