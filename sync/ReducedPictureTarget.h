#pragma once

#include <juce_graphics/juce_graphics.h>

#include "sync/ReducedImageCache.h"

/** Where the picture reductions of an instance deliver: called from the picture pool inside
    the job's gate. */
class ReducedPictureTarget
{
public:
    virtual ~ReducedPictureTarget() = default;

    /** Keeps the reduction of the source made for the key and announces it. Any thread. */
    virtual void storeReducedPicture (const ReducedImageCache::Key& key, const juce::Image& source, const juce::Image& reduced) = 0;
};
