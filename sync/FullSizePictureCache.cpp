#include "sync/FullSizePictureCache.h"

#include "sync/FreedMemory.h"

FullSizePictureCache::FullSizePictureCache (size_t maximumBytes) :
    budget (maximumBytes), pictures (maximumBytes, PictureCache::Clock::now, PictureCache::Keeps::pictures) {}

juce::Image FullSizePictureCache::get (const juce::String& address, juce::uint64 asker, const Fetch& fetch, const Abandoned& abandoned)
{
    bool fetchedHere = false;

    const auto picture = pictures.get (
        address,
        asker,
        [&]() -> std::optional<PictureFile> {
            fetchedHere = true;
            auto image = fetch();

            if (! image.isValid())
                return std::nullopt;

            return PictureFile { std::move (image), {}, {} };
        },
        abandoned);

    // Keeping a new picture has likely pushed an older one out, and the instances let go of
    // theirs as their galleries move on: without this, the process's resident memory would
    // hold on to the pixels they freed.
    if (fetchedHere)
        FreedMemory::giveBack();

    return picture.has_value() ? picture->image : juce::Image();
}

juce::Image FullSizePictureCache::find (const juce::String& address)
{
    const auto picture = pictures.find (address);
    return picture.has_value() ? picture->image : juce::Image();
}
