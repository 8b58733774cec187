/*
 * Looks up the address of one full-size picture, gets the image through the shared cache and hands
 * the result to the target. The target is used only inside whileReachable, not during the
 * transfer. The exit signal cancels the transfer, and a job told to exit does not report the
 * missing image as a failure.
 */
#include "sync/PictureDownloaderJob.h"

#include "sync/PictureFile.h"

PictureDownloaderJob::PictureDownloaderJob (const JobContext& context,
                                            PictureTarget& targetToUse,
                                            const juce::String& jobName,
                                            const juce::String& id,
                                            std::shared_ptr<FullSizePictureCache> cacheToUse) :
    ProcessorJob (jobName, context),
    target (targetToUse),
    pictureId (id),
    asker (context.instanceId),
    cache (std::move (cacheToUse))
{
    // Makes the exit signal reach exitSignalSent(), which can then cancel a transfer while
    // runJob() is still waiting in it.
    addListener (this);
}

PictureDownloaderJob::~PictureDownloaderJob() { removeListener (this); }

juce::String PictureDownloaderJob::jobNameFor (const juce::String& id) { return id + "_hd"; }

void PictureDownloaderJob::exitSignalSent() { download.cancel(); }

juce::ThreadPoolJob::JobStatus PictureDownloaderJob::runJob()
{
    juce::String address;

    // If whileReachable returns false or the target gives an empty address, nothing is fetched and
    // no failure is recorded.
    if (! whileReachable ([&] { address = target.fullSizeAddressOf (pictureId); })
        || address.isEmpty())
        return jobHasFinished;

    auto image = cache->get (
        address,
        asker,
        [&]() -> juce::Image {
            const auto bytes = download.fetch (address);

            // Nothing to keep from a transfer cancelled because its instance goes away.
            if (shouldExit() || ! bytes.has_value())
                return {};

            return PictureFile::decode (*bytes);
        },
        [this] { return shouldExit(); });

    // An invalid image can mean a failed transfer, bytes that did not decode, or an exit during
    // the fetch.
    if (! image.isValid())
    {
        // A cancelled transfer says nothing about the file.
        if (! shouldExit())
            whileReachable ([&] { target.rememberFailedDownload (address); });

        return jobHasFinished;
    }

    whileReachable ([&] { target.storeFullSizePicture (address, std::move (image)); });
    return jobHasFinished;
}
