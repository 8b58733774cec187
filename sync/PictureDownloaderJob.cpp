#include "sync/PictureDownloaderJob.h"

#include "sync/PictureFile.h"

PictureDownloaderJob::PictureDownloaderJob (const JobContext& context,
                                            PictureTarget& targetToUse,
                                            const juce::String& jobName,
                                            const juce::String& id) :
    ProcessorJob (jobName, context),
    target (targetToUse),
    pictureId (id),
    sharedImages (context.shared.fullSizeImages),
    instanceId (context.instanceId)
{
    addListener (this);
}

PictureDownloaderJob::~PictureDownloaderJob() { removeListener (this); }

juce::String PictureDownloaderJob::jobNameFor (const juce::String& id) { return id + "_hd"; }

void PictureDownloaderJob::exitSignalSent() { download.cancel(); }

juce::ThreadPoolJob::JobStatus PictureDownloaderJob::runJob()
{
    juce::String address;

    if (! whileReachable ([&] { address = target.fullSizeAddressOf (pictureId); })
        || address.isEmpty())
        return jobHasFinished;

    // Any age will do: the image is kept only while some instance holds it.
    const auto shared = sharedImages->get (
        { address, instanceId, {} },
        [&]() -> std::shared_ptr<const juce::Image> {
            const auto bytes = download.fetch (address);

            // Nothing to share from a transfer cancelled because its instance goes away.
            if (shouldExit())
                return nullptr;

            return std::make_shared<const juce::Image> (bytes.has_value() ? PictureFile::decode (*bytes) : juce::Image());
        },
        [this] { return shouldExit(); });

    if (shared == nullptr)
        return jobHasFinished;

    auto image = *shared;

    if (! image.isValid())
    {
        // A cancelled transfer says nothing about the file.
        if (! shouldExit())
            whileReachable ([&] { target.rememberFailedDownload (address); });

        return jobHasFinished;
    }

    whileReachable ([&] { target.storeFullSizePicture (pictureId, std::move (image)); });
    return jobHasFinished;
}
