#include "sync/PictureDownloaderJob.h"

#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/PictureFile.h"
#include "sync/PictureItem.h"
#include "sync/ProjectsDocument.h"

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

juce::String PictureDownloaderJob::findAddress (VolsnapPluginAudioProcessor& processor) const
{
    const auto selection = processor.boundSelection();

    if (selection.projectId.isEmpty() || selection.versionId.isEmpty() || selection.trackId.isEmpty())
        return {};

    const juce::ScopedLock lock (processor.dataLock);
    const auto* items = ProjectsDocument::findTrackItems (
        processor.projectsData, selection.projectId, selection.versionId, selection.trackId);

    if (items == nullptr)
        return {};

    const auto* item = ProjectsDocument::findPictureItem (*items, pictureId);

    if (item == nullptr || !PictureItem::isPicture (*item))
        return {};

    return PictureItem::readText (*item, {"url", "full"});
}

juce::ThreadPoolJob::JobStatus PictureDownloaderJob::runJob()
{
    juce::String address;

    if (! withProcessor ([&] (VolsnapPluginAudioProcessor& processor) { address = findAddress (processor); })
        || address.isEmpty())
        return jobHasFinished;

    const auto bytes = download.fetch (address);

    if (! bytes.has_value())
        return jobHasFinished;

    auto image = PictureFile::decode (*bytes);

    if (! image.isValid())
        return jobHasFinished;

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
