/*
 * Answers a request for a picture at a pixel size from the cache, or on a miss queues a job that
 * hands its result to storeReducedPicture. That call keeps the result and announces a change, and
 * the next request for the same key can then be answered. The data lock is taken here just around
 * cache access, not around work on the pool.
 */
#include "model/PictureReductions.h"

#include "sync/JobsWhere.h"
#include "sync/PictureReductionJob.h"

PictureReductions::PictureReductions (juce::CriticalSection& lock,
                                      ChangeSignal& changesToUse,
                                      const JobContext& context,
                                      InstanceJobs& pool) :
    dataLock (lock),
    changes (changesToUse),
    jobContext (context),
    picturePool (pool)
{
}

std::optional<juce::Image> PictureReductions::reducedOrRequest (const juce::String& pictureKey, const juce::Image& picture, int width, int height)
{
    if (! picture.isValid() || width <= 0 || height <= 0)
        return std::nullopt;

    const ReducedImageCache::Key key { pictureKey, width, height };

    {
        const juce::ScopedLock lock (dataLock);

        // An invalid image is how the cache reports a miss, and the request then goes on to the
        // pool.
        if (auto reduced = cache.find (key, picture); reduced.isValid())
            return reduced;
    }

    // A reduction still waiting for a size the view no longer draws is work for nothing;
    // stopped without waiting for it, it abandons its picture between rows.
    const auto jobName = PictureReductionJob::jobNameFor (key);
    // Going from 400 x 300 to 300 x 200 drops the first job, while repeating 300 x 200 spares its
    // own.
    JobsWhere unwanted ([&] (juce::ThreadPoolJob* job) { return PictureReductionJob::isReduction (*job) && job->getJobName() != jobName; });
    picturePool.removeAllJobs (true, 0, &unwanted);

    if (! picturePool.isPending (jobName))
        picturePool.addJob (new PictureReductionJob (jobContext, *this, key, picture));

    return std::nullopt;
}

void PictureReductions::storeReducedPicture (const ReducedImageCache::Key& key, const juce::Image& source, const juce::Image& reduced)
{
    {
        const juce::ScopedLock lock (dataLock);
        cache.keep (key, source, reduced);
    }

    // Announced after the cache has the picture, so a view asking again in response can find it.
    changes.announce();
}

size_t PictureReductions::bytesKept() const
{
    const juce::ScopedLock lock (dataLock);
    return cache.bytesKept();
}

size_t PictureReductions::numKept() const
{
    const juce::ScopedLock lock (dataLock);
    return cache.size();
}
