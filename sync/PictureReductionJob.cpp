/*
 * Runs one picture reduction as a pool job and delivers the result through whileReachable(), so
 * the target is touched only there.
 */
#include "sync/PictureReductionJob.h"

#include "sync/AreaAveragedReduction.h"

namespace
{
    constexpr const char* namePrefix = "reduce ";
}

// The base class is initialised first, so the name is built from the key before the key is moved
// into its member.
PictureReductionJob::PictureReductionJob (const JobContext& context,
                                          ReducedPictureTarget& targetToUse,
                                          ReducedImageCache::Key keyToMake,
                                          juce::Image pictureToReduce) :
    ProcessorJob (jobNameFor (keyToMake), context),
    target (targetToUse),
    key (std::move (keyToMake)),
    picture (std::move (pictureToReduce))
{
}

juce::String PictureReductionJob::jobNameFor (const ReducedImageCache::Key& keyToName)
{
    // Picture "a1" at 320 by 200 gives "reduce a1 320x200", so each size of a picture has its own
    // name.
    return namePrefix + keyToName.picture + " " + juce::String (keyToName.width) + "x" + juce::String (keyToName.height);
}

bool PictureReductionJob::isReduction (const juce::ThreadPoolJob& job)
{
    return dynamic_cast<const PictureReductionJob*> (&job) != nullptr;
}

juce::ThreadPoolJob::JobStatus PictureReductionJob::runJob()
{
    const auto reduced = AreaAveragedReduction::reduce (picture, key.width, key.height, [this] { return shouldExit(); });

    // An invalid result is dropped, and the job still counts as finished.
    if (reduced.isValid())
        whileReachable ([&] { target.storeReducedPicture (key, picture, reduced); });

    return jobHasFinished;
}
