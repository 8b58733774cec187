// How long the host's message thread is kept busy while a track of 400 pictures comes in, and
// how long until the last picture shows. Run by hand, in a Release build, with a display
// (scripts/with-display gives one):
//
//     scripts/with-display build/release/bench/volsnap_big_session_benchmark [rounds]
//
// With the editor in a window, as in a host, and a probe posted to the message thread every
// 5 ms (its lateness is how long the thread was kept from its queue; beside it, "its own
// work": the most CPU time the message thread used while one probe waited, which other work
// on a busy machine does not add to), it measures:
//   - binding the track from the in-process reference service (400 JPEG files of about 14 KB,
//     fetched and decoded in the background): time until the last picture, worst stall;
//   - reopening the session that binding saved, its archive holding the 400 pictures, in a
//     fresh logged-out instance (so the pictures come from the archive alone): time until the
//     last picture, worst stall; the time setStateInformation itself took (the chunk's XML
//     read, on the host's thread) is printed apart.
// Medians of the rounds. Goal: every worst stall at most 50 ms.

#include <juce_events/juce_events.h>

#include "BenchmarkTiming.h"
#include "EditorWindow.h"
#include "ServiceBenchmarkSetting.h"
#include "StallProbe.h"
#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "model/SessionProperties.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <cstdlib>
#include <iomanip>
#include <iostream>

namespace
{
    constexpr int numPictures = 400;
    constexpr int pictureWidth = 384, pictureHeight = 288;
    constexpr int limitMs = 120000;
    constexpr double goalMs = 50.0;
    const char* const trackId = "big-track";

    /** Alice's projects with one more track of many pictures; returns the bytes of its files. */
    size_t addBigTrack (ReferenceService& service, const std::string& token, const ReferenceService::DemoTrack& demo)
    {
        auto answer = ApiRequest().header ("Authorization", "Bearer " + juce::String (token)).get (apiUrl ("/projects")).execute();
        auto document = nlohmann::json::parse (answer.bodyAsString.toStdString());
        auto items = nlohmann::json::object();
        size_t totalBytes = 0;

        for (int i = 0; i < numPictures; ++i)
        {
            const auto id = "big-" + std::to_string (i);
            const auto jpeg = ReferenceService::makeJpeg (pictureWidth, pictureHeight, 0x102030u * static_cast<unsigned int> (i % 7 + 1) + static_cast<unsigned int> (i));
            totalBytes += jpeg.size();
            const auto address = service.addPictureFile (id + ".jpg", jpeg, "image/jpeg");
            items[id] = { { "id", id }, { "type", "picture" }, { "position", i + 1 }, { "description", "Picture " + std::to_string (i) }, { "inserted_at", "2024-03-05T14:07:09.000Z" }, { "url", { { "plugin", address }, { "full", address } } } };
        }

        document["projects"][demo.projectId]["versions"][demo.versionId]["tracks"][trackId] = { { "title", "Big" }, { "items", items } };
        service.setProjectsDocument ("acc-1", document.dump());
        return totalBytes;
    }

    bool allShown (VolsnapPluginAudioProcessor& processor) { return processor.numPicturesWithImage() == numPictures && hasNoBackgroundWork (processor); }

    /** An instance with its editor in a window (when there is a display), as a host shows it. */
    struct OpenInstance
    {
        OpenInstance() { pumpMessagesFor (300); }

        VolsnapPluginAudioProcessor processor;
        EditorWindow window { processor };
    };

    struct Figures
    {
        double untilLastMs = 0.0, worstStallMs = 0.0, worstWorkingMs = 0.0, setStateMs = 0.0;
    };

    /** Waits for the last picture; the worst stall meanwhile. */
    Figures measureUntilShown (StallProbe& probe, VolsnapPluginAudioProcessor& processor, const std::function<void()>& action)
    {
        Figures figures;
        probe.reset();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        action();

        if (! pumpMessagesUntil ([&] { return allShown (processor); }, limitMs))
            std::cout << "  (did not finish: " << processor.numPicturesWithImage() << " pictures)\n";

        figures.untilLastMs = juce::Time::getMillisecondCounterHiRes() - start;

        // A probe posted just before the end still reports.
        pumpMessagesFor (20);
        figures.worstStallMs = probe.worst();
        figures.worstWorkingMs = probe.worstWorking();
        return figures;
    }

    void print (const char* name, const std::vector<Figures>& rounds, bool withSetState)
    {
        std::vector<double> untilLast, worst, working, setState;

        for (const auto& round : rounds)
        {
            untilLast.push_back (round.untilLastMs);
            worst.push_back (round.worstStallMs);
            working.push_back (round.worstWorkingMs);
            setState.push_back (round.setStateMs);
        }

        std::cout << std::left << std::setw (36) << name << std::fixed << std::setprecision (1) << std::setw (22) << BenchmarkTiming::median (untilLast)
                  << std::setw (18) << BenchmarkTiming::median (worst) << std::setw (18) << BenchmarkTiming::median (working)
                  << "(worst round " << *std::max_element (worst.begin(), worst.end()) << " / " << *std::max_element (working.begin(), working.end()) << ")";

        if (withSetState)
            std::cout << "; setStateInformation " << BenchmarkTiming::median (setState) << " ms";

        std::cout << std::endl;
    }
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;

    ServiceBenchmarkSetting setting;
    auto& service = setting.service;
    const auto token = service.issueToken ("alice@example.com");
    const auto demo = service.demoTrackOf ("alice@example.com");
    const auto totalBytes = addBigTrack (service, token, demo);

    std::cout << numPictures << " pictures of " << pictureWidth << " x " << pictureHeight << ", " << totalBytes / 1024 << " KB of JPEG files; "
              << rounds << " rounds, medians\n\n"
              << std::left << std::setw (36) << "scenario" << std::setw (22) << "until the last (ms)" << std::setw (18) << "worst stall (ms)"
              << "its own work (ms)\n";

    StallProbe probe;
    std::vector<Figures> binding, reopening;
    juce::MemoryBlock saved;

    for (int round = 0; round < rounds; ++round)
    {
        {
            OpenInstance open;
            auto& processor = open.processor;
            processor.loginWithToken (juce::String (token));
            pumpMessagesUntil ([&] { return hasNoBackgroundWork (processor); }, limitMs);

            binding.push_back (measureUntilShown (probe, processor, [&] {
                auto& state = processor.valueTreeState.state;
                state.setProperty (SessionProperties::selectedProjectId, juce::String (demo.projectId), nullptr);
                state.setProperty (SessionProperties::selectedVersionId, juce::String (demo.versionId), nullptr);
                state.setProperty (SessionProperties::selectedTrackId, trackId, nullptr);
                processor.refreshPictures();
            }));

            saved.reset();
            processor.getStateInformation (saved);
        }

        // Gone with the last instance, the process's picture cache keeps nothing for the next round.

        pumpMessagesFor (200);

        {
            // Logged out: the instance knows the track only from the session's archive.
            OpenInstance open;
            auto& processor = open.processor;
            processor.logout();
            pumpMessagesUntil ([&] { return hasNoBackgroundWork (processor); }, limitMs);

            double setStateMs = 0.0;
            auto figures = measureUntilShown (probe, processor, [&] {
                setStateMs = BenchmarkTiming::timeMs ([&] { processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize())); });

                // What the host's own thread spent reading the chunk is counted apart.
                pumpMessagesFor (5);
                probe.reset();
                processor.refreshPictures();
            });

            figures.setStateMs = setStateMs;
            reopening.push_back (figures);
        }

        pumpMessagesFor (200);
    }

    print ("binding the track from the service", binding, false);
    print ("reopening the session (archive)", reopening, true);

    auto worst = 0.0;

    for (const auto* figures : { &binding, &reopening })
        for (const auto& round : *figures)
            worst = std::max (worst, round.worstStallMs);

    std::cout << "\narchive in the session: " << saved.getSize() / 1024 << " KB of chunk\n"
              << "goal: every worst stall at most " << goalMs << " ms: " << (worst <= goalMs ? "met" : "NOT met") << std::endl;
    return 0;
}
