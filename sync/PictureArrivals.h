#pragma once

#include "sync/PictureFile.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

/**
    The pictures a rebuild decodes in the background, handed to the message thread in
    batches, one batch waiting there at a time: whatever is decoded while a batch waits joins
    the next one. A free message thread gets each picture as soon as it is decoded; a busy
    one gets a few larger batches instead of a queue of hundreds of single pictures, so a
    track of many pictures never keeps it from the host's own work for long.

    Any thread (the files of a download arrive on several at once). Held by a shared
    pointer: a batch on its way to the message thread keeps it alive after its job ended.
*/
class PictureArrivals : public std::enable_shared_from_this<PictureArrivals>
{
public:
    struct Batch
    {
        std::map<juce::String, PictureFile> pictures;

        /** The addresses that gave no picture. */
        std::vector<juce::String> failedAddresses;

        /** Whether this is the last batch: every picture has been tried. */
        bool complete = false;

        bool isEmpty() const { return pictures.empty() && failedAddresses.empty() && ! complete; }
    };

    /** Hands a batch to the message thread, which calls whenApplied once it has applied it
        (or never, when the batch is dropped on its way). */
    using HandOver = std::function<void (Batch batch, std::function<void()> whenApplied)>;

    explicit PictureArrivals (HandOver handOver);

    /** A picture was decoded, or its address gave none. */
    void add (const juce::String& id, PictureFile picture);
    void addFailure (const juce::String& address);

    /** Every picture has been tried: what still waits goes, marked complete. */
    void finish();

private:
    /** Hands over what waits unless a batch is still on its way; releases the lock. */
    void handOverIfFree (std::unique_lock<std::mutex>& lock);

    void applied();

    const HandOver handOver;

    std::mutex mutex;
    Batch waiting;
    bool batchOnItsWay = false;
};
