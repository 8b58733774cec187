#pragma once

#include <juce_graphics/juce_graphics.h>

#include "model/ChangeSignal.h"
#include "sync/InstanceJobs.h"
#include "sync/JobContext.h"
#include "sync/ReducedImageCache.h"
#include "sync/ReducedPictureTarget.h"

#include <optional>

/**
    The gallery's picture reduced to the size it is drawn at, for when that is smaller than
    its pixels: drawn pixel for pixel, it looks as sharp as in a picture viewer.

    Each reduction is made on the picture pool (PictureReductionJob) and kept by picture and
    pixel size in a small bounded cache (ReducedImageCache); its arrival is announced, and the
    view, asking again, gets it. Asking for another size drops the reductions still waiting
    for a size nobody wants any more (a zoom in steps asks for one size per step).

    Threads and lock: asked on the message thread, never waiting for a reduction; the jobs
    deliver from the picture pool inside the instance's gate. The cache is guarded by the
    instance's data lock.
*/
class PictureReductions : public ReducedPictureTarget
{
public:
    PictureReductions (juce::CriticalSection& dataLock, ChangeSignal& changes, const JobContext& jobContext, InstanceJobs& picturePool);

    /** The picture reduced to width x height pixels, once it has been made; until then
        nothing, and its reduction is queued unless it is already. pictureKey names the
        picture as its view names what it holds. Message thread. */
    std::optional<juce::Image> reducedOrRequest (const juce::String& pictureKey, const juce::Image& picture, int width, int height);

    /** The bytes the kept reductions take, and how many there are. Any thread. */
    size_t bytesKept() const;
    size_t numKept() const;

    // ReducedPictureTarget
    void storeReducedPicture (const ReducedImageCache::Key& key, const juce::Image& source, const juce::Image& reduced) override;

private:
    juce::CriticalSection& dataLock;
    ChangeSignal& changes;
    const JobContext jobContext;
    InstanceJobs& picturePool;

    // Guarded by the data lock.
    ReducedImageCache cache;

    JUCE_DECLARE_NON_COPYABLE (PictureReductions)
};
