#pragma once

#include <juce_graphics/juce_graphics.h>

#include "sync/PictureBatchDownload.h"
#include "sync/PictureFile.h"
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

    /** A file of a rebuild arrived, or could not be had. Message thread. */
    virtual void pictureFetched (const std::shared_ptr<const PictureRefresh>& refresh,
                                 const PictureBatchDownload::Request& request,
                                 std::optional<PictureFile> picture) = 0;

    /** Every file of a rebuild has been tried. Message thread. */
    virtual void pictureRefreshFinished (const std::shared_ptr<const PictureRefresh>& refresh) = 0;

    /** The full-size address of a picture of the bound track, or empty. Any thread. */
    virtual juce::String fullSizeAddressOf (const juce::String& pictureId) const = 0;

    /** Keeps a picture's full-size image and announces it. Any thread. */
    virtual void storeFullSizePicture (const juce::String& pictureId, juce::Image image) = 0;

    /** Remembers that an address gave no picture, so it is not asked for again before the
        next sync round. Any thread. */
    virtual void rememberFailedDownload (const juce::String& address) = 0;
};
