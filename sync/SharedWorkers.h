#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "net/HttpClient.h"
#include "sync/DecodedPictureCache.h"
#include "sync/DecodingBudget.h"
#include "sync/FullSizePictureCache.h"
#include "sync/LazyThreadPool.h"
#include "sync/MessageBatch.h"
#include "sync/PictureCache.h"
#include "sync/ProcessAnswers.h"

#include <atomic>
#include <memory>

/**
    The work every Volsnap instance in a process shares: the threads, the service's answers
    to the syncs and the picture files.

    Held through juce::SharedResourcePointer: made with the first instance, gone with the
    last (but for the answers to the syncs, which the process keeps a while: ProcessAnswers).
    What each instance derives from the shared work (its status, documents, binding and
    pictures) stays its own.
*/
class SharedWorkers
{
public:
    SharedWorkers() { answers.instancesOpened(); }
    ~SharedWorkers() { answers.instancesGone(); }

    /** A number no other instance of this process gets, also after the last one has gone
        (the answers that instances take are kept beyond it). Any thread. */
    static juce::uint64 newInstanceId() { return ++lastInstanceId; }

    using UserAnswers = ProcessAnswers::UserAnswers;
    using ProjectLists = ProcessAnswers::ProjectLists;

    /** The service's answers to the syncs, which the process keeps a while beyond the last instance. */
    ProcessAnswers& answers = ProcessAnswers::ofProcess();
    const std::shared_ptr<UserAnswers> userAnswers = answers.users;
    const std::shared_ptr<ProjectLists> projectLists = answers.projectLists;

    // Jobs hold their own references, so that these outlive a job that outlives the last instance.
    const std::shared_ptr<PictureCache> pictures = std::make_shared<PictureCache>();
    const std::shared_ptr<FullSizePictureCache> fullSizePictures = std::make_shared<FullSizePictureCache>();

    /** The plug-in-size pictures decoded from the files the instances keep, by content:
        instances showing the same file share its image. */
    const std::shared_ptr<DecodedPictureCache> decodedPictures = std::make_shared<DecodedPictureCache>();

    /** What every instance's plug-in-size pictures are decoded within: one budget for the
        process, so that a session whose instances each restore a hostile archive costs the
        host no more than one budget's pixels. Pictures give their pixels back when they go,
        also after the last instance has gone. */
    const std::shared_ptr<DecodingBudget> pictureBudget = std::make_shared<DecodingBudget>();

    /** Held for as long as any instance lives, so that connections stay open between syncs
        and between picture batches. */
    const std::shared_ptr<HttpClient> requestsClient = HttpClient::shared (HttpClient::Traffic::requests);
    const std::shared_ptr<HttpClient> filesClient = HttpClient::shared (HttpClient::Traffic::files);

    /** What the instances post to the message thread, run in batches. */
    const std::shared_ptr<MessageBatch> messageBatch = std::make_shared<MessageBatch>();

    LazyThreadPool syncPool { 1 };
    LazyThreadPool picturePool { 2 };

    /** Requests the user waits for; apart from the picture pool so that they never queue
        behind picture downloads. */
    LazyThreadPool requestPool { 1 };

private:
    static inline std::atomic<juce::uint64> lastInstanceId { 0 };

    JUCE_DECLARE_NON_COPYABLE (SharedWorkers)
};
