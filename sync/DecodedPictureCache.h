#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <mutex>

/**
    The decoded plug-in-size pictures of the whole process, by the content of their files
    (PictureFile::key), so that instances showing the same file share one image.

    Instances keep their tracks' files as they came and decode only what their galleries are
    about to show; every decoded picture lands here. Bounded in bytes, the least recently used
    going first; the newest one stays however large it is, since the gallery that asked for it
    would otherwise have it decoded again, for ever. An image handed out stays valid while its
    holder keeps it: only the cache's own reference goes.

    Thread-safe, and never waits for anything but its own short lock.
*/
class DecodedPictureCache
{
public:
    /** What the process keeps decoded. A gallery needs its shown picture and the two beside
        it, 3 pictures of at most 1280 x 500 (2.5 MB each): 64 MB holds those of eight open
        editors at that size, and at the reference service's 480 x 270 (0.5 MB) a whole
        track of over a hundred pictures, so stepping back and forth decodes nothing again.
        It stays well within the decoding budget (DecodingBudget), which also bounds the
        pictures on their way to an instance, and keeps 32 instances of 400-picture tracks
        within 1 GB, each paying only for its compressed files. */
    static constexpr size_t defaultMaximumBytes = 64 * 1024 * 1024;

    explicit DecodedPictureCache (size_t maximumBytes = defaultMaximumBytes);

    /** The picture decoded from the file with that key (which counts as a use), or an
        invalid image. Any thread. */
    juce::Image find (const juce::String& key);

    /** Whether the picture is kept, without counting as a use. Any thread. */
    bool contains (const juce::String& key) const;

    /** Keeps the picture decoded from the file with that key, letting the least recently
        used ones go beyond the bound. Any thread. */
    void keep (const juce::String& key, const juce::Image& picture);

    /** The bytes the kept pictures take, and how many there are. Any thread. */
    size_t bytesKept() const;
    size_t numKept() const;

    /** What a picture is counted at. */
    static size_t bytesOf (const juce::Image& picture);

private:
    struct Kept
    {
        juce::Image picture;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    const size_t maximumBytes;

    mutable std::mutex mutex;
    std::map<juce::String, Kept> kept;
    size_t totalBytes = 0;
    juce::uint64 uses = 0;

    JUCE_DECLARE_NON_COPYABLE (DecodedPictureCache)
};
