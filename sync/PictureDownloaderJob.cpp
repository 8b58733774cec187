#include "sync/PictureDownloaderJob.h"

#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/PictureFile.h"
#include "sync/PictureItem.h"
#include "sync/ProjectsDocument.h"

PictureDownloaderJob::PictureDownloaderJob (VolsnapPluginAudioProcessor& processorToUse,
                                            const juce::String& jobName,
                                            const juce::String& id) :
    ThreadPoolJob (jobName), processor (processorToUse), pictureId (id)
{
    addListener (this);
}

PictureDownloaderJob::~PictureDownloaderJob() { removeListener (this); }

juce::String PictureDownloaderJob::jobNameFor (const juce::String& id) { return id + "_hd"; }

void PictureDownloaderJob::exitSignalSent() { download.cancel(); }

juce::String PictureDownloaderJob::findAddress() const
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
    if (shouldExit())
        return jobHasFinished;

    const auto address = findAddress();

    if (address.isEmpty())
        return jobHasFinished;

    const auto bytes = download.fetch (address);

    if (!bytes.has_value() || shouldExit())
        return jobHasFinished;

    auto image = PictureFile::decode (*bytes);

    if (!image.isValid())
        return jobHasFinished;

    {
        const juce::ScopedLock lock (processor.dataLock);

        // Checked under the lock: once the processor's destructor has asked the pool to
        // stop, nothing of the processor may be touched any more.
        if (shouldExit())
            return jobHasFinished;

        processor.fullSizeImages[pictureId] = std::move (image);
    }

    processor.triggerRefresh();
    return jobHasFinished;
}
