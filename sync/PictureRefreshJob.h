#pragma once

#include "sync/PictureArrivals.h"
#include "sync/PictureBatchDownload.h"
#include "sync/PictureRefresh.h"
#include "sync/PictureTarget.h"
#include "sync/ProcessorJob.h"

#include <memory>
#include <set>

/**
    Brings a rebuild of the picture model the plug-in-size pictures it is missing, on the
    picture pool: first those the session's archive holds, decoded from there, then the
    rest fetched from the service. Every picture's file is handed to its instance's message
    thread as soon as it has decoded, in batches (PictureArrivals), in the order the gallery
    shows them from the picture shown on; then it tells the instance that the set is complete.
    The decoded images go to the process's decoded-picture cache at once, not to the
    instance: an archived file the cache already holds (another instance's, the same content)
    is taken as it is, without decoding it again.

    Nothing of it runs on the message thread: a session whose archive holds hundreds of
    pictures opens without the host waiting for them to be decoded.

    Every hand-over carries the rebuild it belongs to: the instance applies only those of
    the rebuild it is still waiting for, so a re-bind never mixes two tracks' pictures.
    Asking the job to stop (a newer rebuild, the instance's destruction) cancels the
    transfers in progress and ends the decoding between two pictures.
*/
class PictureRefreshJob : public ProcessorJob, private juce::Thread::Listener
{
public:
    /** Where the pictures come from. */
    struct Sources
    {
        /** The pictures wanted, in the order they should arrive; those without an address
            can come from the archive only. */
        std::vector<PictureBatchDownload::Request> requests;

        /** The session archive's picture files (its "pictures" block), or none. */
        std::shared_ptr<const juce::MemoryBlock> archivedFiles;

        /** A restore: every file of the archive is wanted, after the requested ones, except
            those of the pictures already held. */
        bool everyArchivedFile = false;
        std::set<juce::String> heldIds;

        /** Addresses not to ask for again (they failed since the last sync round). */
        std::set<juce::String> failedAddresses;
    };

    /** Its pictures, archived and downloaded, are decoded within the process's budget
        (SharedWorkers::pictureBudget), which the job keeps for as long as it runs. */
    PictureRefreshJob (const JobContext& context,
                       PictureTarget& target,
                       std::shared_ptr<const PictureRefresh> refresh,
                       Sources sources);
    ~PictureRefreshJob() override;

    JobStatus runJob() override;

    static constexpr const char* jobName = "Picture refresh";

private:
    void exitSignalSent() override;

    /** Decodes the wanted pictures the archive holds; returns the requests still to fetch. */
    std::vector<PictureBatchDownload::Request> decodeArchived();

    /** Decodes the archived pictures, fetches the others and hands them all over, the last batch included. */
    void fetchAndHandOver();

    /** Hands a picture that decoded over: its image to the decoded-picture cache, its file to the instance. */
    void handOver (const juce::String& id, PictureFile picture);

    const Sources sources;
    const std::shared_ptr<DecodingBudget> budget;
    const std::shared_ptr<DecodedPictureCache> decoded;
    const std::shared_ptr<PictureArrivals> arrivals;
    PictureBatchDownload batch;

    JUCE_DECLARE_NON_COPYABLE (PictureRefreshJob)
};
