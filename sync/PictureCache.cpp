#include "sync/PictureCache.h"

#include <algorithm>
#include <chrono>

namespace
{
    constexpr std::chrono::milliseconds abandonCheckInterval { 50 };
}

PictureCache::PictureCache (size_t maximum) :
    maximumBytes (maximum) {}

size_t PictureCache::bytesOf (const PictureFile& picture)
{
    constexpr size_t bytesPerPixel = 4;
    const auto pixels = static_cast<size_t> (juce::jmax (0, picture.image.getWidth()))
                        * static_cast<size_t> (juce::jmax (0, picture.image.getHeight()));
    return pixels * bytesPerPixel + static_cast<size_t> (picture.base64.getNumBytesAsUTF8());
}

std::optional<PictureFile> PictureCache::get (const juce::String& address, const Fetch& fetch, const Abandoned& abandoned)
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        if (auto found = kept.find (address); found != kept.end())
        {
            found->second.lastUse = ++uses;
            return found->second.picture;
        }

        if (fetching.count (address) == 0)
            break;

        if (abandoned())
            return std::nullopt;

        fetched.wait_for (lock, abandonCheckInterval);
    }

    fetching.insert (address);
    lock.unlock();
    auto picture = fetch();
    lock.lock();
    fetching.erase (address);

    if (picture.has_value())
        keep (address, *picture);

    lock.unlock();
    fetched.notify_all();
    return picture;
}

void PictureCache::keep (const juce::String& address, const PictureFile& picture)
{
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
