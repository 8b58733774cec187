/*
 * Checks how one batch's failed picture affects later batches that share a PictureCache. Each test
 * runs batches with different instance ids over one cache, then compares what arrived with the
 * number of GET requests the service saw. A refusal by one instance's own decoding budget must not
 * count against the file, while a file that cannot be decoded is one failure shared by the
 * instances that ask next.
 */
#include <gtest/gtest.h>

#include "helpers/ServiceFixture.h"
#include "sync/PictureBatchDownload.h"

#include <mutex>

// A batch of picture files fetched through the process's picture cache, from the service.

namespace
{
    // Maps each request id to whether a picture came. The map is returned unlocked, so this relies
    // on run() making its last callback before it returns.
    std::map<juce::String, bool> arrivals (PictureBatchDownload& batch, const std::vector<PictureBatchDownload::Request>& requests)
    {
        std::map<juce::String, bool> arrived;
        std::mutex arrivedLock;

        batch.run (requests, [&] (const PictureBatchDownload::Request& request, std::optional<PictureFile> picture) {
            const std::lock_guard<std::mutex> guard (arrivedLock);
            arrived[request.id] = picture.has_value();
        });

        return arrived;
    }
} // namespace

class PictureBatchDownloadTest : public ServiceTest
{
};

TEST_F (PictureBatchDownloadTest, APictureItsOwnBudgetRefusedIsNoFailureForAnotherInstance)
{
    // 64 x 48 is 3072 pixels, far above the budget of 16 given to the first batch.
    const auto address = juce::String (service().addPictureFile ("big.png", ReferenceService::makePng (64, 48), "image/png"));
    const std::vector<PictureBatchDownload::Request> requests { { "big", address } };
    const auto cache = std::make_shared<PictureCache>();
    constexpr juce::uint64 spentInstance = 1, otherInstance = 2;

    // The first instance's batch has no pixels left to decode it with.
    PictureBatchDownload spent (4, ApiRequest::defaultConnectionTimeoutMs, cache, std::make_shared<DecodingBudget> (16), spentInstance);
    EXPECT_FALSE (arrivals (spent, requests).at ("big"));

    PictureBatchDownload other (4, ApiRequest::defaultConnectionTimeoutMs, cache, nullptr, otherInstance);
    EXPECT_TRUE (arrivals (other, requests).at ("big"));
    // Two requests show that the refusal was not shared: the second instance fetched the file
    // itself.
    EXPECT_EQ (service().requestsTo ("GET", "/files/big.png").size(), 2u);
}

TEST_F (PictureBatchDownloadTest, AFileThatDoesNotDecodeIsOneFailureForEveryInstance)
{
    const auto address = juce::String (service().addPictureFile ("broken.png", "not a picture", "image/png"));
    const std::vector<PictureBatchDownload::Request> requests { { "broken", address } };
    const auto cache = std::make_shared<PictureCache>();

    for (juce::uint64 instance = 1; instance <= 3; ++instance)
    {
        PictureBatchDownload batch (4, ApiRequest::defaultConnectionTimeoutMs, cache, nullptr, instance);
        EXPECT_FALSE (arrivals (batch, requests).at ("broken"));
    }

    EXPECT_EQ (service().requestsTo ("GET", "/files/broken.png").size(), 1u);
}
