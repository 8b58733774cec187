// How long the plug-in keeps the host's message thread busy while the service is slow.
// Run by hand, in a Release build, with a display (scripts/with-display gives one):
//
//     scripts/with-display build/release/bench/volsnap_message_thread_stall_benchmark
//
// The reference service holds back every answer by 2 s. A probe is posted to the message
// thread every few milliseconds; the lateness of the latest probe is how long the thread was
// kept from it. For each scenario the benchmark prints the worst lateness (goal: at most
// 50 ms) and the number of requests the service saw.
//
// Then every name lookup of a host ending in ".hang.test" hangs for 4 s (the benchmark's own
// getaddrinfo stands in for the C library's, tests/helpers/HangingNameLookup), as on a network
// whose name server does not answer, while instances fetch pictures from such a host or ask
// it for a login code. Each action that cancels that work (rebinding, clearing the pictures,
// closing the login popup, closing an instance, closing the last one) is timed on its own
// (goal: at most 50 ms), beside the worst stall of the message thread around it.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchmarkTiming.h"
#include "ServiceBenchmarkSetting.h"
#include "StallProbe.h"
#include "helpers/HangingNameLookup.h"
#include "helpers/MessageLoop.h"
#include "helpers/TemporaryHome.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "service/ReferenceService.h"
#include "ui/GalleryPictureComponent.h"
#include "ui/QrCodePopupComponent.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>

namespace
{
    constexpr int answerDelayMs = 2000;
    constexpr int probeIntervalMs = 5;
    constexpr int numTrackPictures = 20;
    constexpr int pollingMs = 10000;
    constexpr int scenarioLimitMs = 60000;
    constexpr double goalMs = 50.0;
    constexpr int lookupHangMs = 4000;
    constexpr int numHungPictures = 20;

    bool pumpUntil (const std::function<bool()>& done) { return pumpMessagesUntil (done, scenarioLimitMs); }

    void pumpFor (int milliseconds) { pumpMessagesFor (milliseconds); }

    bool idle (VolsnapPluginAudioProcessor& processor)
    {
        return processor.syncPool.getNumJobs() == 0 && processor.picturePool.getNumJobs() == 0
               && processor.requestPool.getNumJobs() == 0 && ! processor.isRefreshingPictures();
    }

    /** The demo projects of Alice's account with one more track of many pictures, as the service answers them. */
    std::string projectsWithPictureTrack (ReferenceService& service, const std::string& token,
                                          const ReferenceService::DemoTrack& demo)
    {
        auto answer = ApiRequest().header ("Authorization", "Bearer " + juce::String (token)).get (apiUrl ("/projects")).execute();
        auto document = nlohmann::json::parse (answer.bodyAsString.toStdString());
        auto items = nlohmann::json::object();

        for (int i = 0; i < numTrackPictures; ++i)
        {
            const auto id = "bench-" + std::to_string (i);
            const auto address = service.addPictureFile (id + ".png", ReferenceService::makePng (320, 240, 0x336699u + static_cast<unsigned int> (i)), "image/png");
            const auto full = service.addPictureFile (id + "-full.jpg", ReferenceService::makeJpeg (1600, 1200), "image/jpeg");
            items[id] = { { "id", id }, { "type", "picture" }, { "position", i + 1 }, { "description", "Picture " + std::to_string (i) }, { "inserted_at", "2024-03-05T14:07:09.000Z" }, { "url", { { "plugin", address }, { "full", full } } } };
        }

        document["projects"][demo.projectId]["versions"][demo.versionId]["tracks"]["bench-track"] = { { "title", "Bench" }, { "items", items } };
        return document.dump();
    }

    /** Holds back every answer the service gives. */
    void delayEverything (ReferenceService& service, const std::vector<std::string>& extraPaths)
    {
        ReferenceService::Fault slow;
        slow.delayMs = answerDelayMs;

        for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>> {
                 { "POST", "/qrtoken/generate" }, { "POST", "/qrtoken/validated" }, { "GET", "/api/v1/me" }, { "GET", "/api/v1/projects" }, { "POST", "/api/v1/tracks" } })
            service.setFault (method, path, slow);

        for (const auto& path : extraPaths)
            service.setFault ("GET", path, slow);
    }

    /** A projects document whose track "hung" has pictures on a host whose lookup hangs, and
        whose track "near" has none. */
    nlohmann::json hungAndNearTracks()
    {
        auto hung = nlohmann::json::object();

        for (int i = 0; i < numHungPictures; ++i)
        {
            const auto id = "hung-" + std::to_string (i);
            const auto address = HangingNameLookup::address ("/files/" + id + ".png");
            hung[id] = { { "id", id }, { "type", "picture" }, { "position", i + 1 }, { "description", nullptr }, { "inserted_at", "2024-03-05T14:07:09.000Z" }, { "url", { { "plugin", address }, { "full", address } } } };
        }

        nlohmann::json tracks { { "hung", { { "title", "Hung" }, { "items", hung } } }, { "near", { { "title", "Near" }, { "items", nlohmann::json::object() } } } };
        return { { "projects", { { "p", { { "title", "P" }, { "versions", { { "v", { { "title", "V" }, { "tracks", tracks } } } } } } } } } };
    }

    void bindTo (VolsnapPluginAudioProcessor& processor, const juce::String& track)
    {
        auto& state = processor.valueTreeState.state;
        state.setProperty (SessionProperties::selectedProjectId, "p", nullptr);
        state.setProperty (SessionProperties::selectedVersionId, "v", nullptr);
        state.setProperty (SessionProperties::selectedTrackId, track, nullptr);
        processor.refreshPictures();
    }

    /** Binds the instance to the hung track and asks for two full-size pictures, and waits
        until the downloads hold both threads of the picture pool and the lookup hangs. */
    void fetchFromTheHungHost (VolsnapPluginAudioProcessor& processor)
    {
        {
            const juce::ScopedLock lock (processor.dataLock);
            processor.setProjectsData (hungAndNearTracks());
        }

        const auto started = HangingNameLookup::numStarted();
        bindTo (processor, "hung");
        processor.requestFullSizePicture ("hung-0");
        processor.requestFullSizePicture ("hung-1");
        pumpUntil ([&] { return HangingNameLookup::numStarted() > started && processor.picturePool.getNamesOfAllJobs (true).size() == 2; });
    }
} // namespace

int main()
{
    ServiceBenchmarkSetting setting;
    auto& service = setting.service;

    const auto token = service.issueToken ("alice@example.com");
    const auto demo = service.demoTrackOf ("alice@example.com");
    service.setProjectsDocument ("acc-1", projectsWithPictureTrack (service, token, demo));

    std::vector<std::string> filePaths;

    for (int i = 0; i < numTrackPictures; ++i)
    {
        filePaths.push_back ("/files/bench-" + std::to_string (i) + ".png");
        filePaths.push_back ("/files/bench-" + std::to_string (i) + "-full.jpg");
    }

    delayEverything (service, filePaths);

    auto processorOwner = std::make_unique<VolsnapPluginAudioProcessor>();
    auto& processor = *processorOwner;
    auto editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (processor);

    // With a display the editor paints for real, as in a host.
    if (std::getenv ("DISPLAY") != nullptr)
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    StallProbe probe;
    pumpFor (500);

    std::cout << "Every answer held back " << answerDelayMs << " ms; a probe every " << probeIntervalMs << " ms\n\n"
              << std::left << std::setw (40) << "scenario" << std::setw (18) << "worst stall (ms)"
              << "requests\n";

    auto allWithinGoal = true;

    auto measure = [&] (const char* name, const std::function<void()>& action, const std::function<bool()>& done) {
        service.clearRequests();
        pumpFor (50);
        probe.reset();
        action();
        const auto finished = pumpUntil (done);
        const auto worst = probe.worst();
        allWithinGoal = allWithinGoal && worst <= goalMs && finished;

        std::cout << std::left << std::setw (40) << name << std::setw (18) << std::fixed << std::setprecision (1) << worst
                  << service.requests().size() << (finished ? "" : "  (did not finish)") << std::endl;
    };

    auto popupAwaits = [&] {
        for (auto* child : editor->getChildren())
            if (auto* popup = dynamic_cast<QrCodePopupComponent*> (child))
                return popup->isVisible() && popup->isAwaitingValidation();

        return false;
    };

    measure (
        "login-code request", [&] { processor.openLoginPopup(); }, popupAwaits);

    const auto pollingEnd = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (pollingMs);
    measure (
        "10 s of polling", [] {}, [&] { return juce::Time::getMillisecondCounter() >= pollingEnd; });

    processor.closeLoginPopup();
    processor.loginWithToken (juce::String (token));
    pumpUntil ([&] { return idle (processor); });

    measure (
        "binding a track with 20 pictures",
        [&] {
            auto& state = processor.valueTreeState.state;
            state.setProperty (SessionProperties::selectedProjectId, juce::String (demo.projectId), nullptr);
            state.setProperty (SessionProperties::selectedVersionId, juce::String (demo.versionId), nullptr);
            state.setProperty (SessionProperties::selectedTrackId, "bench-track", nullptr);
            processor.refreshPictures();
        },
        [&] { return idle (processor) && processor.numPicturesWithImage() == numTrackPictures; });

    // The gallery has already asked for the picture it shows; the last one is still to be fetched.
    const auto lastPicture = processor.pictureOrder[processor.pictureOrder.size() - 1];

    measure (
        "the full-size picture",
        [&] { processor.requestFullSizePicture (lastPicture); },
        [&] { return processor.fullSizeImageOf (lastPicture).has_value(); });

    measure (
        "creating a track", [&] { processor.createTrack ("Bench take"); }, [&] { return ! processor.isCreatingTrack() && idle (processor); });

    measure (
        "one sync round, editor open",
        [&] { processor.timerCallback(); },
        [&] {
            if (! idle (processor))
                return false;

            // The choosers rebuild from what the round brought.
            pumpFor (500);
            return idle (processor);
        });

    editor.reset();

    //==============================================================================
    HangingNameLookup::setHangMs (lookupHangMs);
    std::cout << "\nEvery name lookup of the pictures' (or the service's) host hangs " << lookupHangMs << " ms\n\n"
              << std::left << std::setw (40) << "cancelling by" << std::setw (18) << "worst stall (ms)"
              << "the action itself (ms)\n";

    auto measureCancel = [&] (const char* name, const std::function<void()>& prepare, const std::function<void()>& cancel) {
        prepare();
        pumpFor (50);
        probe.reset();
        const auto actionMs = BenchmarkTiming::timeMs (cancel);

        // The stall counts until the message thread has caught up with what the action posted.
        pumpFor (300);
        const auto worst = probe.worst();
        allWithinGoal = allWithinGoal && worst <= goalMs && actionMs <= goalMs;

        std::cout << std::left << std::setw (40) << name << std::setw (18) << std::fixed << std::setprecision (1) << worst
                  << actionMs << (HangingNameLookup::numHanging() > 0 ? "" : "  (the lookups had ended)") << std::endl;
    };

    {
        auto hung = std::make_unique<VolsnapPluginAudioProcessor>();
        auto hungEditor = std::make_unique<VolsnapPluginAudioProcessorEditor> (*hung);

        if (std::getenv ("DISPLAY") != nullptr)
        {
            hungEditor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            hungEditor->setVisible (true);
        }

        measureCancel (
            "rebinding a track", [&] { fetchFromTheHungHost (*hung); }, [&] { bindTo (*hung, "near"); });
        measureCancel (
            "clearing the pictures", [&] { fetchFromTheHungHost (*hung); }, [&] { hung->clearPictures(); });

        // Every request to the service hangs in its lookup, the login code's among them.
        setenv ("VOLSNAP_SERVICE_URL", HangingNameLookup::address ("").c_str(), 1);
        QrCodePopupComponent* popup = nullptr;
        measureCancel (
            "closing the login popup",
            [&] {
                const auto started = HangingNameLookup::numStarted();
                hung->openLoginPopup();
                pumpUntil ([&] {
                    for (auto* child : hungEditor->getChildren())
                        if ((popup = dynamic_cast<QrCodePopupComponent*> (child)) != nullptr)
                            break;

                    return popup != nullptr && popup->isRequestingCode() && HangingNameLookup::numStarted() > started;
                });
            },
            [&] { popup->close(); });
        setenv ("VOLSNAP_SERVICE_URL", service.baseUrl().c_str(), 1);

        measureCancel (
            "closing an instance", [&] { fetchFromTheHungHost (*hung); }, [&] {
                hungEditor.reset();
                hung.reset(); });
    }

    auto last = std::make_unique<VolsnapPluginAudioProcessor>();
    processorOwner.reset();
    measureCancel (
        "closing the last instance", [&] { fetchFromTheHungHost (*last); }, [&] { last.reset(); });

    std::cout << "\ngoal: at most " << goalMs << " ms in every scenario: " << (allWithinGoal ? "met" : "NOT met") << std::endl;
    return 0;
}
