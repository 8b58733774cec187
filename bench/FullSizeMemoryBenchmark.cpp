// How much memory looking at many large full-size pictures in a row adds. Run by hand, in a
// Release build, with a display (scripts/with-display gives one):
//
//     scripts/with-display build/release/bench/volsnap_full_size_memory_benchmark
//
// One instance with its editor in a window is bound to a track of 40 pictures whose full
// sizes are 2400 x 1800 JPEG files (17 MB each decoded) served by the in-process reference
// service. The gallery steps through all of them, each time until its full size is shown.
// Printed: the resident memory the process added (at the end and at its highest) against the
// full-size cache's budget, and what the cache keeps. Goal: the memory added stays within the
// budget.

#include <juce_events/juce_events.h>

#include "EditorWindow.h"
#include "ResidentMemory.h"
#include "ServiceBenchmarkSetting.h"
#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "model/SessionProperties.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/FullSizePictureCache.h"

#include <iomanip>
#include <iostream>

namespace
{
    constexpr int numPictures = 40;
    constexpr int fullWidth = 2400, fullHeight = 1800;
    constexpr int limitMs = 60000;
    constexpr double bytesPerMegabyte = 1024.0 * 1024.0;
    const char* const trackId = "photo-track";

    void addPhotoTrack (ReferenceService& service, const std::string& token, const ReferenceService::DemoTrack& demo)
    {
        auto answer = ApiRequest().header ("Authorization", "Bearer " + juce::String (token)).get (apiUrl ("/projects")).execute();
        auto document = nlohmann::json::parse (answer.bodyAsString.toStdString());
        auto items = nlohmann::json::object();

        for (int i = 0; i < numPictures; ++i)
        {
            const auto id = "photo-" + std::to_string (i);
            const auto colour = 0x203040u + static_cast<unsigned int> (i) * 0x030201u;
            const auto small = service.addPictureFile (id + ".jpg", ReferenceService::makeJpeg (320, 240, colour), "image/jpeg");
            const auto full = service.addPictureFile (id + "-full.jpg", ReferenceService::makeJpeg (fullWidth, fullHeight, colour), "image/jpeg");
            items[id] = { { "id", id }, { "type", "picture" }, { "position", i + 1 }, { "description", "Photo " + std::to_string (i) }, { "inserted_at", "2024-03-05T14:07:09.000Z" }, { "url", { { "plugin", small }, { "full", full } } } };
        }

        document["projects"][demo.projectId]["versions"][demo.versionId]["tracks"][trackId] = { { "title", "Photos" }, { "items", items } };
        service.setProjectsDocument ("acc-1", document.dump());
    }
}

int main()
{
    ServiceBenchmarkSetting setting;
    auto& service = setting.service;
    const auto token = service.issueToken ("alice@example.com");
    const auto demo = service.demoTrackOf ("alice@example.com");
    addPhotoTrack (service, token, demo);

    VolsnapPluginAudioProcessor processor;
    const EditorWindow window (processor);

    processor.loginWithToken (juce::String (token));
    pumpMessagesUntil ([&] { return hasNoBackgroundWork (processor); }, limitMs);

    auto& state = processor.valueTreeState.state;
    state.setProperty (SessionProperties::selectedProjectId, juce::String (demo.projectId), nullptr);
    state.setProperty (SessionProperties::selectedVersionId, juce::String (demo.versionId), nullptr);
    state.setProperty (SessionProperties::selectedTrackId, trackId, nullptr);
    processor.refreshPictures();
    pumpMessagesUntil ([&] { return hasNoBackgroundWork (processor) && processor.numPicturesWithImage() == numPictures; }, limitMs);
    pumpMessagesFor (500);

    const auto budget = static_cast<double> (processor.fullSizePictureCache->maximumBytes()) / bytesPerMegabyte;
    const auto before = residentMegabytes();
    auto highest = before;

    std::cout << numPictures << " full-size pictures of " << fullWidth << " x " << fullHeight << " ("
              << fullWidth * fullHeight * 4 / 1024 / 1024 << " MB each decoded); full-size budget " << budget << " MB\n\n"
              << std::left << std::setw (10) << "picture" << std::setw (20) << "memory added (MB)"
              << "cache keeps (MB)\n";

    for (int i = 0; i < numPictures; ++i)
    {
        state.setProperty (SessionProperties::imageIndex, i, nullptr);
        const auto id = processor.galleryPosition().pictureId();

        // The gallery asks for the full size of the picture it shows, and shows it.
        if (! pumpMessagesUntil ([&] { return processor.fullSizeImageOf (id).has_value() && hasNoBackgroundWork (processor); }, limitMs))
            std::cout << "(picture " << i << " did not arrive)\n";

        pumpMessagesFor (50);
        const auto added = residentMegabytes() - before;
        highest = std::max (highest, before + added);

        if (i % 5 == 4 || i == 0)
            std::cout << std::left << std::setw (10) << i + 1 << std::setw (20) << std::fixed << std::setprecision (1) << added
                      << static_cast<double> (processor.fullSizePictureCache->bytesKept()) / bytesPerMegabyte << std::endl;
    }

    const auto added = residentMegabytes() - before;
    const auto highestAdded = highest - before;
    std::cout << "\nmemory added: " << added << " MB at the end, " << highestAdded << " MB at most; budget " << budget << " MB\n"
              << "goal: within the budget: " << (highestAdded <= budget ? "met" : "NOT met") << std::endl;

    return 0;
}
