#pragma once

#include <juce_graphics/juce_graphics.h>

#include "sync/PictureArrivals.h"
#include "sync/PictureRefresh.h"

#include <memory>
#include <optional>

/**
    Where the picture jobs of an instance deliver. The refresh's arrivals are posted to the
    message thread; the rest is called from the picture pool inside the job's gate.
*/
class PictureTarget
{
public:
    virtual ~PictureTarget() = default;

    /** Pictures of a rebuild were decoded, or could not be had; the last batch of a
        rebuild says that every picture has been tried. Message thread. */
    virtual void picturesFetched (const std::shared_ptr<const PictureRefresh>& refresh, PictureArrivals::Batch batch) = 0;

    /** The full-size address of a picture of the bound track, or empty. Any thread. */
    virtual juce::String fullSizeAddressOf (const juce::String& pictureId) const = 0;

    /** The full-size image from an address arrived (the full-size cache keeps it too): the
        instance holds it while its gallery may show it, and announces it. Any thread. */
    virtual void storeFullSizePicture (const juce::String& address, juce::Image image) = 0;

    /** Remembers that an address gave no picture, so it is not asked for again before the
        next sync round. Any thread. */
    virtual void rememberFailedDownload (const juce::String& address) = 0;

    /** The picture of a file the instance keeps (by content key) was decoded into the
        process's decoded-picture cache: the gallery may show it now. Any thread. */
    virtual void pictureDecoded (const juce::String& key) = 0;
};
