/*
 * Keeps decoded images by file key under one mutex, with a running byte total and a use counter
 * that stamps entries. Finding or keeping a picture gives it the newest stamp. Keeping one then
 * drops the lowest stamps until the total fits the bound.
 */
#include "sync/DecodedPictureCache.h"

#include <algorithm>
#include <utility>
#include <vector>

DecodedPictureCache::DecodedPictureCache (size_t maximum) :
    maximumBytes (maximum) {}

size_t DecodedPictureCache::bytesOf (const juce::Image& picture)
{
    // Counted at four bytes a pixel whatever the format: 480 x 270 counts as 518400 bytes.
    constexpr size_t bytesPerPixel = 4;
    return static_cast<size_t> (juce::jmax (0, picture.getWidth())) * static_cast<size_t> (juce::jmax (0, picture.getHeight())) * bytesPerPixel;
}

juce::Image DecodedPictureCache::find (const juce::String& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = kept.find (key);

    if (found == kept.end())
        return {};

    found->second.lastUse = ++uses;
    return found->second.picture;
}

bool DecodedPictureCache::contains (const juce::String& key) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return kept.count (key) > 0;
}

void DecodedPictureCache::keep (const juce::String& key, const juce::Image& picture)
{
    if (key.isEmpty() || ! picture.isValid())
        return;

    // The pictures let go are freed outside the lock: another thread's find never waits for it.
    std::vector<juce::Image> dropped;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& entry = kept[key];
        // A new key's entry starts at zero bytes, so this takes off nothing; for a key already
        // kept it removes the old picture's size before the new one is added.
        totalBytes -= entry.bytes;
        dropped.push_back (std::exchange (entry.picture, picture));
        entry.bytes = bytesOf (picture);
        entry.lastUse = ++uses;
        totalBytes += entry.bytes;

        // The entry just kept has the highest stamp, so the others go first, and stopping at one
        // entry leaves it even when it alone exceeds the bound.
        while (totalBytes > maximumBytes && kept.size() > 1)
        {
            const auto oldest = std::min_element (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
            totalBytes -= oldest->second.bytes;
            dropped.push_back (std::move (oldest->second.picture));
            kept.erase (oldest);
        }
    }
}

size_t DecodedPictureCache::bytesKept() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return totalBytes;
}

size_t DecodedPictureCache::numKept() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return kept.size();
}
