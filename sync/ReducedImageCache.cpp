/*
 * Entries are ordered by a use counter instead of a clock: finding or keeping a reduction stamps
 * it with the next number, and eviction takes the lowest. Entries leave through drop, which keeps
 * totalBytes equal to the sum of their bytes.
 */
#include "sync/ReducedImageCache.h"

#include <algorithm>
#include <tuple>

bool ReducedImageCache::Key::operator<(const Key& other) const
{
    return std::tie (picture, width, height) < std::tie (other.picture, other.width, other.height);
}

bool ReducedImageCache::Key::operator== (const Key& other) const
{
    return picture == other.picture && width == other.width && height == other.height;
}

ReducedImageCache::ReducedImageCache (size_t maximum) :
    maximumBytes (maximum) {}

size_t ReducedImageCache::bytesOf (const juce::Image& reduced)
{
    constexpr size_t bytesPerPixel = 4;
    // An empty image counts as 0 bytes, and one of 100 by 50 as 20000, whatever its pixel format.
    // The sides are widened before they are multiplied, so that the product is not computed in
    // int.
    return static_cast<size_t> (juce::jmax (0, reduced.getWidth())) * static_cast<size_t> (juce::jmax (0, reduced.getHeight())) * bytesPerPixel;
}

juce::Image ReducedImageCache::find (const Key& key, const juce::Image& source)
{
    const auto found = kept.find (key);

    if (found == kept.end())
        return {};

    if (found->second.source != source.getPixelData())
    {
        drop (found);
        return {};
    }

    found->second.lastUse = ++uses;
    return found->second.reduced;
}

void ReducedImageCache::keep (const Key& key, const juce::Image& source, const juce::Image& reduced)
{
    // A replaced entry gives its bytes back first, or totalBytes would count both.
    if (const auto previous = kept.find (key); previous != kept.end())
        drop (previous);

    const auto bytes = bytesOf (reduced);
    totalBytes += bytes;
    kept[key] = { source.getPixelData(), reduced, bytes, ++uses };

    // The new entry has the highest stamp, so it is not chosen while another remains.
    while (totalBytes > maximumBytes && kept.size() > 1)
        drop (std::min_element (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
}

void ReducedImageCache::drop (std::map<Key, Kept>::iterator entry)
{
    totalBytes -= entry->second.bytes;
    kept.erase (entry);
}
