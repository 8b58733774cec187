/*
 * Adapts PictureCache to decoded images: an invalid image goes in as nullopt, and nullopt comes
 * out as an invalid image.
 */
#include "sync/FullSizePictureCache.h"

// pictures gets the same number as its own limit; budget only serves maximumBytes().
FullSizePictureCache::FullSizePictureCache (size_t maximumBytes) :
    budget (maximumBytes), pictures (maximumBytes) {}

juce::Image FullSizePictureCache::get (const juce::String& address, juce::uint64 asker, const Fetch& fetch, const Abandoned& abandoned)
{
    const auto picture = pictures.get (
        address,
        asker,
        [&]() -> std::optional<PictureFile> {
            auto image = fetch();

            if (! image.isValid())
                return std::nullopt;

            return PictureFile { std::move (image), {} };
        },
        abandoned);

    return picture.has_value() ? picture->image : juce::Image();
}

juce::Image FullSizePictureCache::find (const juce::String& address)
{
    const auto picture = pictures.find (address);
    return picture.has_value() ? picture->image : juce::Image();
}
