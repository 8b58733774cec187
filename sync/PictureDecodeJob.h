#pragma once

#include "sync/DecodedPictureCache.h"
#include "sync/DecodingBudget.h"
#include "sync/PictureTarget.h"
#include "sync/ProcessorJob.h"

#include <memory>

/**
    Decodes a plug-in-size picture the gallery is about to show from the file its instance
    keeps, on the picture pool, into the process's decoded-picture cache, and tells the
    instance (PictureTarget::pictureDecoded).

    Its name tells the file (jobNameFor), by which a pending decode is recognised. A file
    another instance decoded meanwhile is not decoded again. A file that no longer decodes
    within the budget (its pixels held by others) gives nothing; the gallery asks again
    when it shows the picture again. One that outlasts its instance finds the gate closed.
*/
class PictureDecodeJob : public ProcessorJob
{
public:
    PictureDecodeJob (const JobContext& context, PictureTarget& target, juce::String key, juce::String file);

    JobStatus runJob() override;

    /** The name of the job that decodes the file with that content key. */
    static juce::String jobNameFor (const juce::String& key);

    /** Whether a job of the pool is such a decode. */
    static bool isDecode (const juce::ThreadPoolJob& job);

private:
    PictureTarget& target;
    const juce::String key;

    /** The file's Base64 text: shared with the instance's table, never copied. */
    const juce::String file;

    const std::shared_ptr<DecodedPictureCache> decoded;
    const std::shared_ptr<DecodingBudget> budget;

    JUCE_DECLARE_NON_COPYABLE (PictureDecodeJob)
};
