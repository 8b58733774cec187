#include "sync/PictureDownloaderJob.h"

#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/PictureFile.h"

PictureDownloaderJob::PictureDownloaderJob (VolsnapPluginAudioProcessor& processor,
                                            const juce::String& jobName,
                                            const juce::String& id) :
    ProcessorJob (jobName, processor), pictureId (id)
{
    addListener (this);
}

PictureDownloaderJob::~PictureDownloaderJob() { removeListener (this); }

juce::String PictureDownloaderJob::jobNameFor (const juce::String& id) { return id + "_hd"; }

void PictureDownloaderJob::exitSignalSent() { download.cancel(); }

juce::ThreadPoolJob::JobStatus PictureDownloaderJob::runJob()
{
    juce::String address;

    if (! withProcessor ([&] (VolsnapPluginAudioProcessor& processor) { address = processor.fullSizeAddressOf (pictureId); })
        || address.isEmpty())
        return jobHasFinished;

    const auto bytes = download.fetch (address);
    auto image = bytes.has_value() ? PictureFile::decode (*bytes) : juce::Image();

    if (! image.isValid())
    {
        // A cancelled transfer says nothing about the file.
        if (! shouldExit())
            withProcessor ([&] (VolsnapPluginAudioProcessor& processor) { processor.rememberFailedDownload (address); });

        return jobHasFinished;
    }

    withProcessor ([&] (VolsnapPluginAudioProcessor& processor)
    {
        {
            const juce::ScopedLock lock (processor.dataLock);
            processor.fullSizeImages[pictureId] = std::move (image);
        }

        processor.triggerRefresh();
    });

    return jobHasFinished;
}
