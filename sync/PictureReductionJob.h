#pragma once

#include <juce_graphics/juce_graphics.h>

#include "sync/ProcessorJob.h"
#include "sync/ReducedImageCache.h"
#include "sync/ReducedPictureTarget.h"

/**
    Reduces a picture to the size it is drawn at (AreaAveragedReduction) on the picture pool
    and hands the result to its instance (ReducedPictureTarget).

    Its name tells the picture and the size (jobNameFor), by which a pending reduction is
    recognised. Asked to stop (the view wants another size, or the instance is being
    destroyed), it abandons the reduction between rows; one that outlasts its instance
    finds the gate closed and never touches it.
*/
class PictureReductionJob : public ProcessorJob
{
public:
    PictureReductionJob (const JobContext& context, ReducedPictureTarget& target, ReducedImageCache::Key key, juce::Image picture);

    JobStatus runJob() override;

    /** The name of the job that makes that reduction. */
    static juce::String jobNameFor (const ReducedImageCache::Key& key);

    /** Whether a job of the pool is a reduction. */
    static bool isReduction (const juce::ThreadPoolJob& job);

private:
    ReducedPictureTarget& target;
    const ReducedImageCache::Key key;

    /** Held while the job lives: the pixels it reads stay while it reads them. */
    const juce::Image picture;

    JUCE_DECLARE_NON_COPYABLE (PictureReductionJob)
};
