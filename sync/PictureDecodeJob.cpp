/*
 * Turns a picture's Base64 text into an image on a pool thread. The job looks its key up in the
 * shared cache, decodes within the shared budget on a miss, and keeps the image before telling its
 * target.
 */
#include "sync/PictureDecodeJob.h"

#include "net/InputLimits.h"
#include "sync/DecodingAllowance.h"
#include "sync/PictureFile.h"

namespace
{
    constexpr const char* namePrefix = "decode ";
}

// The base class is built before the members, so jobNameFor reads keyToDecode before it is moved
// into key.
PictureDecodeJob::PictureDecodeJob (const JobContext& context, PictureTarget& targetToUse, juce::String keyToDecode, juce::String fileToDecode) :
    ProcessorJob (jobNameFor (keyToDecode), context),
    target (targetToUse),
    key (std::move (keyToDecode)),
    file (std::move (fileToDecode)),
    decoded (context.shared.decodedPictures),
    budget (context.shared.pictureBudget)
{
}

juce::String PictureDecodeJob::jobNameFor (const juce::String& keyToName) { return namePrefix + keyToName; }

bool PictureDecodeJob::isDecode (const juce::ThreadPoolJob& job) { return dynamic_cast<const PictureDecodeJob*> (&job) != nullptr; }

juce::ThreadPoolJob::JobStatus PictureDecodeJob::runJob()
{
    if (shouldExit())
        return jobHasFinished;

    // This thread is the shared pool's: running out of memory decoding must not end the host.
    try
    {
        if (! decoded->contains (key))
        {
            DecodingAllowance allowance (InputLimits::pluginSizePicture, budget.get());
            const auto picture = PictureFile::fromBase64 (file, &allowance);

            if (! picture.has_value())
                return jobHasFinished;

            decoded->keep (key, picture->image);
        }

        // Reached on a cache hit too, so the target is told even when this job decoded nothing.
        whileReachable ([&] { target.pictureDecoded (key); });
    }
    catch (...)
    {
    }

    return jobHasFinished;
}
