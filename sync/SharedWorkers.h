#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "net/ApiResponse.h"
#include "net/HttpClient.h"
#include "sync/DecodedPictureCache.h"
#include "sync/DecodingBudget.h"
#include "sync/FullSizePictureCache.h"
#include "sync/LazyThreadPool.h"
#include "sync/MessageBatch.h"
#include "sync/PictureCache.h"
#include "sync/ProjectsSyncResult.h"
#include "sync/SharedFetch.h"

#include <atomic>
#include <memory>
#include <optional>

/**
    The work every Volsnap instance in a process shares: the threads, the service's answers
    to the syncs and the picture files.

    Held through juce::SharedResourcePointer: made with the first instance, gone with the
    last. What each instance derives from the shared work (its status, documents, binding
    and pictures) stays its own.
*/
class SharedWorkers
{
public:
    SharedWorkers() = default;

    /** A number no other instance of this process gets. Any thread. */
    juce::uint64 newInstanceId() { return ++lastInstanceId; }

    /** The answers of "/me", by address and token. */
    using UserAnswers = SharedFetch<ApiResponse>;

    /** The worked-out "/projects" lists, by address and token; empty for an answer other than 200. */
    using ProjectLists = SharedFetch<std::optional<ProjectsSyncResult>>;

    // Jobs hold their own references, so that these outlive a job that outlives the last instance.
    const std::shared_ptr<UserAnswers> userAnswers = std::make_shared<UserAnswers>();
    const std::shared_ptr<ProjectLists> projectLists = std::make_shared<ProjectLists>();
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
    std::atomic<juce::uint64> lastInstanceId { 0 };

    JUCE_DECLARE_NON_COPYABLE (SharedWorkers)
};
