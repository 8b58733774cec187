#pragma once

#include "sync/PictureArchive.h"
#include "sync/ProcessorJob.h"

#include <functional>

/**
    Encodes the session archive of a rebuilt track's pictures on the picture pool and hands
    the blocks to its instance's message thread, which only stores them in the session.

    The files of a track of hundreds of pictures make an archive of megabytes: encoded on the
    message thread, it would keep the host from its own work for a tenth of a second or more.
    The job goes by the rebuild's name (PictureRefreshJob::jobName), so that a newer rebuild
    drops it with the rebuild's own job.
*/
class PictureArchiveJob : public ProcessorJob
{
public:
    /** The archive's three blocks, and whether picture files were left out of it. */
    struct Blocks
    {
        juce::MemoryBlock positions, pictures, descriptions;
        bool leavesPicturesOut = false;
    };

    using Deliver = std::function<void (Blocks)>;

    PictureArchiveJob (const JobContext& context,
                       juce::StringArray order,
                       PictureArchive::TextTable files,
                       PictureArchive::TextTable descriptions,
                       Deliver deliver);

    JobStatus runJob() override;

    /** The archive of the tables. The picture files that would take the chunk past what a
        chunk may be when read back are left out (the first ones of the gallery are kept).
        Any thread. */
    static Blocks encode (const juce::StringArray& order, const PictureArchive::TextTable& files, const PictureArchive::TextTable& descriptions);

private:
    const juce::StringArray order;
    const PictureArchive::TextTable files, descriptions;
    const Deliver deliver;

    JUCE_DECLARE_NON_COPYABLE (PictureArchiveJob)
};
