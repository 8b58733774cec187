// How long a picture refresh takes to complete, and what the picture archive costs
// when the host saves the session. Run by hand, in a Release build:
//
//     build/release/bench/volsnap_picture_refresh_benchmark
//
// The reference service serves 50 pictures of about 100 KB, each answer held back 50 ms.
// Prints the median time of:
//   - refreshPictures() of a fresh processor until its last file has arrived in the
//     background, next to fetching and decoding the same files one after another
//     (goal: at most 0.25 of it);
//   - getStateInformation() with the resulting archive in the session, next to one
//     Base64 encoding of the archive's bytes (goal: at most 3 times it).

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "BenchmarkTiming.h"
#include "helpers/NoisePicture.h"
#include "ServiceBenchmarkSetting.h"
#include "helpers/TemporaryHome.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "service/ReferenceService.h"
#include "sync/PictureBatchDownload.h"

#include <iostream>
#include <vector>

namespace
{
    constexpr int numPictures = 50;
    constexpr int pictureSide = 184; // incompressible RGB noise: about 100 KB of PNG
    constexpr int answerDelayMs = 50;
    constexpr int refreshRounds = 3;
    constexpr int saveRounds = 11;

    const char* const projectId = "project";
    const char* const versionId = "version";
    const char* const trackId = "track";

    void bind (VolsnapPluginAudioProcessor& processor, const nlohmann::json& projectsData)
    {
        auto& state = processor.valueTreeState.state;
        state.setProperty (SessionProperties::selectedProjectId, projectId, nullptr);
        state.setProperty (SessionProperties::selectedVersionId, versionId, nullptr);
        state.setProperty (SessionProperties::selectedTrackId, trackId, nullptr);

        const juce::ScopedLock lock (processor.dataLock);
        processor.setProjectsData (projectsData);
    }
    /** Rebuilds the picture model and runs the message loop until every file has arrived. */
    void refreshAndWait (VolsnapPluginAudioProcessor& processor)
    {
        processor.refreshPictures();

        while (processor.isRefreshingPictures())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
} // namespace

int main()
{
    ServiceBenchmarkSetting setting;
    auto& service = setting.service;

    juce::Random random (1);
    nlohmann::json items = nlohmann::json::object();
    std::vector<PictureBatchDownload::Request> requests;
    size_t totalBytes = 0;

    for (int i = 0; i < numPictures; ++i)
    {
        const auto id = "picture-" + std::to_string (i);
        const auto png = makeNoisePng (random, pictureSide);
        totalBytes += png.size();
        const auto address = service.addPictureFile (id + ".png", png, "image/png");

        ReferenceService::Fault delay;
        delay.delayMs = answerDelayMs;
        service.setFault ("GET", "/files/" + id + ".png", delay);

        items[id] = { { "id", id },
                      { "type", "picture" },
                      { "position", numPictures - i },
                      { "description", "Picture " + std::to_string (i) },
                      { "url", { { "plugin", address }, { "full", address } } } };
        requests.push_back ({ id, address });
    }

    const nlohmann::json projectsData {
        { "projects",
          { { projectId,
              { { "title", "Project" },
                { "versions",
                  { { versionId,
                      { { "title", "Version" }, { "tracks", { { trackId, { { "title", "Track" }, { "items", items } } } } } } } } } } } } }
    };

    std::cout << numPictures << " pictures, " << totalBytes / numPictures / 1024 << " KB each on average, "
              << answerDelayMs << " ms added to each answer\n";

    std::vector<double> sequential, refresh;

    for (int round = 0; round < refreshRounds; ++round)
    {
        sequential.push_back (BenchmarkTiming::timeMs (
            [&] {
                if (PictureBatchDownload::fetchAll (requests, 1).size() != static_cast<size_t> (numPictures))
                    std::cerr << "sequential fetch lost pictures\n";
            }));

        VolsnapPluginAudioProcessor processor;
        bind (processor, projectsData);
        refresh.push_back (BenchmarkTiming::timeMs ([&] { refreshAndWait (processor); }));

        if (processor.pictureKeys.size() != static_cast<size_t> (numPictures))
            std::cerr << "refresh lost pictures\n";
    }

    const auto sequentialMs = BenchmarkTiming::median (sequential);
    const auto refreshMs = BenchmarkTiming::median (refresh);
    std::cout << "one after another:      " << sequentialMs << " ms\n"
              << "refresh completes in:   " << refreshMs << " ms  (ratio " << refreshMs / sequentialMs
              << ", goal <= 0.25)\n";

    VolsnapPluginAudioProcessor processor;
    bind (processor, projectsData);
    refreshAndWait (processor);

    juce::MemoryBlock archive;

    for (const auto& name :
         { SessionProperties::positions, SessionProperties::pictures, SessionProperties::descriptions })
        archive.append (processor.valueTreeState.state.getProperty (name).getBinaryData()->getData(),
                        processor.valueTreeState.state.getProperty (name).getBinaryData()->getSize());

    std::vector<double> save, encode;
    size_t chunkSize = 0;

    for (int round = 0; round < saveRounds; ++round)
    {
        save.push_back (BenchmarkTiming::timeMs (
            [&] {
                juce::MemoryBlock chunk;
                processor.getStateInformation (chunk);
                chunkSize = chunk.getSize();
            }));

        encode.push_back (BenchmarkTiming::timeMs (
            [&] {
                if (juce::Base64::toBase64 (archive.getData(), archive.getSize()).isEmpty())
                    std::cerr << "empty encoding\n";
            }));
    }

    const auto saveMs = BenchmarkTiming::median (save);
    const auto encodeMs = BenchmarkTiming::median (encode);
    std::cout << "archive: " << archive.getSize() / 1024 << " KB, session chunk: " << chunkSize / 1024 << " KB\n"
              << "one Base64 encoding:    " << encodeMs << " ms\n"
              << "getStateInformation:    " << saveMs << " ms  (ratio " << saveMs / encodeMs << ", goal <= 3)\n";
    return 0;
}
