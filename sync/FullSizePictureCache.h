#pragma once

#include "sync/PictureCache.h"

#include <functional>

/**
    The full-size pictures of the process (the ones shown when the user zooms in or opens a
    picture whole), decoded, by address: one download and one decoded image for all the
    instances that show the same picture.

    Bounded in bytes of decoded pixels, the least recently used going first, whatever the
    user looks at: an instance keeps no full-size picture of its own beyond the one its
    gallery shows, so the process's full-size pictures take the budget plus one picture per
    instance on screen. A picture that is no longer kept is fetched again when it is asked
    for again. A picture larger than the whole budget is not kept at all (its instance still
    shows it). Anyone who asks for a picture while it is being fetched waits for that fetch.
*/
class FullSizePictureCache
{
public:
    /** Decoded at four bytes a pixel, a 2400 × 1800 photo takes 17 MB: 256 MB keep the last
        fifteen or so, enough for a user stepping back and forth through a track, and still the
        largest picture the decoders accept (48 megapixels, 192 MB), while a session in which
        hundreds of pictures are looked at takes no more of the host's memory than that. */
    static constexpr size_t defaultMaximumBytes = 256 * 1024 * 1024;

    /** Fetches and decodes a picture; an invalid image when it gave none. */
    using Fetch = std::function<juce::Image()>;

    /** Whether the asker has gone and no longer wants the picture. */
    using Abandoned = PictureCache::Abandoned;

    explicit FullSizePictureCache (size_t maximumBytes = defaultMaximumBytes);

    /** The picture at the address: kept, fetched by someone else meanwhile, or fetched now;
        invalid when it could not be had (a failure is shared as the plug-in-size files'
        are: asker tells the instances apart). Any thread; the fetch runs without any lock held. */
    juce::Image get (const juce::String& address, juce::uint64 asker, const Fetch& fetch, const Abandoned& abandoned);

    /** The picture at the address if it is kept (which counts as a use), or an invalid image;
        never fetches nor waits. Any thread. */
    juce::Image find (const juce::String& address);

    /** The bytes the kept pictures take, and the most they may take. Any thread. */
    size_t bytesKept() const { return pictures.bytesKept(); }
    size_t maximumBytes() const { return budget; }

private:
    const size_t budget;

    /** Kept without their files' text: a full-size file never goes into the session. */
    PictureCache pictures;

    JUCE_DECLARE_NON_COPYABLE (FullSizePictureCache)
};
