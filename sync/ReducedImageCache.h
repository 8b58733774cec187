#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

/**
    The pictures of an instance reduced to the sizes they are drawn at, by picture and
    pixel size, so that each is reduced once for as long as it is drawn at that size.

    Bounded in bytes: the least recently used reductions go first. The newest one stays
    however large it is, since the view that asked for it would otherwise ask again, and
    have it made again, for ever.

    A reduction is found only for the image it was made from: when a picture's image is
    replaced (its full size arrives, a rebuild brings a new file) its old reductions are
    passed over and dropped. The image is told by its pixel data, compared by address only
    (the cache holds no reference to it, so as not to keep a full-size picture alive); an
    address given again to a later image under the same name and size would be a new
    download of the same picture.

    Not locked: its owner guards it.
*/
class ReducedImageCache
{
public:
    struct Key
    {
        /** Which picture: the name its view gives it. */
        juce::String picture;

        /** The size of the reduction in the display's own pixels (points times the display scale). */
        int width = 0;
        int height = 0;

        bool operator<(const Key& other) const;
        bool operator== (const Key& other) const;
    };

    static constexpr size_t defaultMaximumBytes = 32 * 1024 * 1024;

    explicit ReducedImageCache (size_t maximumBytes = defaultMaximumBytes);

    /** The reduction of that very image kept under the key, or an invalid image. */
    juce::Image find (const Key& key, const juce::Image& source);

    /** Keeps the reduction of the source under the key, dropping the least recently used
        reductions beyond the bound. */
    void keep (const Key& key, const juce::Image& source, const juce::Image& reduced);

    /** The bytes the kept reductions take, and how many there are. */
    size_t bytesKept() const { return totalBytes; }
    size_t size() const { return kept.size(); }

    /** What a reduction is counted at. */
    static size_t bytesOf (const juce::Image& reduced);

private:
    struct Kept
    {
        const juce::ImagePixelData* source = nullptr;
        juce::Image reduced;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    void drop (std::map<Key, Kept>::iterator entry);

    const size_t maximumBytes;
    std::map<Key, Kept> kept;
    size_t totalBytes = 0;
    juce::uint64 uses = 0;

    JUCE_DECLARE_NON_COPYABLE (ReducedImageCache)
};
