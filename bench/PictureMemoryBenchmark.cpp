// What instances bound to tracks of 400 pictures cost in memory, and how smoothly the gallery
// steps through such a track. Run by hand, in a Release build, with a display
// (scripts/with-display gives one):
//
//     scripts/with-display build/release/bench/volsnap_picture_memory_benchmark [tracks]
//
// The in-process reference service serves as many tracks as given (32 by default), each of 400
// JPEG files of 384 x 288 (about 14 KB each, 177 MB of pixels a track once decoded), all in
// Alice's account. Every instance logs in as her (sharing the service's answers, and so one
// projects document, with the instances before it) and binds a track; its pictures are fetched and decoded in the background. Measured, as the
// resident memory the process added once no background work was left, read after the allocator
// handed back what it held free (the service's own files are in the baseline):
//   - 8 instances bound to the same track, one after another: what each extra one added;
//   - one instance per track, every track another: what they added in all;
//   - with the gallery of the first instance in a window, stepping through its 400 pictures
//     (most of them long gone from the process's decoded-picture cache by then), once a step
//     every 30 ms (a held arrow key) and once waiting for each picture: the worst stall of
//     the message thread (a probe every 5 ms) and how many steps found their picture not yet
//     decoded (the gallery drew its placeholder).
// Goals: an extra instance adds at most 25 MB; 32 instances of 400-picture tracks within
// 1 GB; no stall over 16 ms while stepping.

#include <juce_events/juce_events.h>

#include "ResidentMemory.h"
#include "ServiceBenchmarkSetting.h"
#include "StallProbe.h"
#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/FreedMemory.h"
#include "ui/GalleryPictureComponent.h"

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
    constexpr int numPictures = 400;
    constexpr int pictureWidth = 384, pictureHeight = 288;
    constexpr int sameTrackInstances = 8;
    constexpr int limitMs = 300000;
    constexpr int pictureLimitMs = 2000;
    constexpr int keyRepeatMs = 30;
    constexpr int galleryWidth = 640, galleryHeight = 400;
    constexpr double extraInstanceGoalMb = 25.0, manyInstancesGoalMb = 1024.0, stallGoalMs = 16.0;
    const char* const projectId = "memory-project";
    const char* const versionId = "memory-version";

    juce::String trackName (int track) { return "track-" + juce::String (track); }

    /** A projects document of that many tracks of many pictures, their files served. */
    nlohmann::json addTracks (ReferenceService& service, int numTracks)
    {
        auto tracks = nlohmann::json::object();

        for (int track = 0; track < numTracks; ++track)
        {
            auto items = nlohmann::json::object();

            for (int i = 0; i < numPictures; ++i)
            {
                const auto id = "t" + std::to_string (track) + "-" + std::to_string (i);
                const auto colour = 0x102030u * static_cast<unsigned int> (i % 7 + 1) + static_cast<unsigned int> (i + track * numPictures);
                const auto address = service.addPictureFile (id + ".jpg", ReferenceService::makeJpeg (pictureWidth, pictureHeight, colour), "image/jpeg");
                items[id] = { { "id", id }, { "type", "picture" }, { "position", i + 1 }, { "description", "Picture " + std::to_string (i) }, { "inserted_at", "2024-03-05T14:07:09.000Z" }, { "url", { { "plugin", address }, { "full", address } } } };
            }

            tracks[trackName (track).toStdString()] = { { "title", "Track " + std::to_string (track) }, { "items", items } };
        }

        return { { "projects", { { projectId, { { "title", "Memory" }, { "versions", { { versionId, { { "title", "One" }, { "tracks", tracks } } } } } } } } } };
    }

    bool allIn (VolsnapPluginAudioProcessor& processor) { return processor.numPicturesWithImage() == numPictures && hasNoBackgroundWork (processor); }

    /** An instance logged in and bound to a track of the account's document, its pictures all
        in. Instances logged in one after another take the same answer of the service, and
        hold one document between them, as in a host. */
    void bindAndWait (VolsnapPluginAudioProcessor& processor, const juce::String& token, int track)
    {
        processor.loginWithToken (token);

        if (! pumpMessagesUntil ([&] {
                const juce::ScopedLock lock (processor.dataLock);
                return hasNoBackgroundWork (processor) && processor.projectsData().contains ("projects");
            },
                                 limitMs))
            std::cout << "  (no projects for track " << track << ")\n";

        auto& state = processor.valueTreeState.state;
        state.setProperty (SessionProperties::selectedProjectId, projectId, nullptr);
        state.setProperty (SessionProperties::selectedVersionId, versionId, nullptr);
        state.setProperty (SessionProperties::selectedTrackId, trackName (track), nullptr);
        processor.refreshPictures();

        if (! pumpMessagesUntil ([&] { return allIn (processor); }, limitMs))
            std::cout << "  (track " << track << " did not finish: " << processor.numPicturesWithImage() << " pictures)\n";
    }

    struct Stepping
    {
        double worstStallMs = 0.0, worstWorkingMs = 0.0;
        int placeholders = 0;
        int neverShown = 0;
    };

    /** Steps through every picture of the instance's track; waitForEach: until each shows. */
    Stepping stepThrough (VolsnapPluginAudioProcessor& processor, StallProbe& probe, bool waitForEach)
    {
        Stepping figures;
        pumpMessagesFor (100);
        probe.reset();

        for (int step = 0; step < numPictures; ++step)
        {
            processor.nextPicture();

            // The gallery's refresh runs as a posted message: let it, then see what it found.
            pumpMessagesFor (1);
            const auto shown = processor.galleryPosition().pictureId();

            // Shown at either size: the full size (here the same file) replaces the plug-in size once it came.
            const auto ready = [&] { return processor.pictures.imageOf (shown).has_value() || processor.pictures.fullSizeImageOf (shown).has_value(); };

            if (! ready())
                ++figures.placeholders;

            if (waitForEach)
            {
                if (! pumpMessagesUntil (ready, pictureLimitMs))
                {
                    if (figures.neverShown++ == 0)
                        std::cout << "  (never shown: " << shown << ", picture jobs " << processor.picturePool.getNumJobs() << ", budget left "
                                  << processor.sharedWork->pictureBudget->pixelsLeft() << " pixels)" << std::endl;
                }
            }
            else
                pumpMessagesFor (keyRepeatMs);
        }

        pumpMessagesFor (50);
        figures.worstStallMs = probe.worst();
        figures.worstWorkingMs = probe.worstWorking();
        return figures;
    }

    /** The files an instance keeps and the session's archive, in megabytes. */
    juce::String heldMegabytes (VolsnapPluginAudioProcessor& processor)
    {
        constexpr double megabyte = 1024.0 * 1024.0;
        size_t files = 0, archive = 0;

        {
            const juce::ScopedLock lock (processor.dataLock);

            for (const auto& [id, file] : processor.pictureFiles)
                files += file.getNumBytesAsUTF8();
        }

        for (const auto& name : { SessionProperties::positions, SessionProperties::pictures, SessionProperties::descriptions })
            if (const auto* block = processor.valueTreeState.state.getProperty (name).getBinaryData())
                archive += block->getSize();

        return "files " + juce::String (static_cast<double> (files) / megabyte, 1) + " MB, archive " + juce::String (static_cast<double> (archive) / megabyte, 1) + " MB";
    }

    const char* verdict (bool met) { return met ? "met" : "NOT met"; }
}

int main (int argc, char** argv)
{
    const int numTracks = argc > 1 ? std::max (2, std::atoi (argv[1])) : 32;

    // Every reading after the allocator handed back what it holds free (as the plug-in does
    // after a rebuild): memory freed by one phase would otherwise hide the next one's.
    const auto resident = [] {
        FreedMemory::giveBack();
        return residentMegabytes();
    };

    ServiceBenchmarkSetting setting;
    setting.service.setProjectsDocument ("acc-1", addTracks (setting.service, numTracks).dump());
    const auto token = juce::String (setting.service.issueToken ("alice@example.com"));
    pumpMessagesFor (200);

    std::cout << std::fixed << std::setprecision (1) << numTracks << " tracks of " << numPictures << " pictures of " << pictureWidth << " x "
              << pictureHeight << " (JPEG)\n\n";

    StallProbe probe;

    // The first instance's gallery is in a window, as its editor shows it; the other instances
    // are closed. (Logged out, the editor itself would show its login alert instead.)
    auto first = std::make_unique<VolsnapPluginAudioProcessor>();
    GalleryPictureComponent gallery (first->pictures, first->reductions, first->binding);
    gallery.setSize (galleryWidth, galleryHeight);

    if (std::getenv ("DISPLAY") != nullptr)
    {
        gallery.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        gallery.setVisible (true);
    }

    pumpMessagesFor (300);
    const auto baseline = resident();

    bindAndWait (*first, token, 0);
    const auto afterFirst = resident();
    std::cout << "the first instance (editor open), track 0: " << afterFirst - baseline << " MB\n";

    // Extra instances on the same track.
    std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>> sameTrack;
    auto previous = afterFirst, worstExtra = 0.0;

    for (int i = 1; i < sameTrackInstances; ++i)
    {
        sameTrack.push_back (std::make_unique<VolsnapPluginAudioProcessor>());
        bindAndWait (*sameTrack.back(), token, 0);
        const auto now = resident();
        worstExtra = std::max (worstExtra, now - previous);
        previous = now;
    }

    const auto sameTrackAverage = (previous - afterFirst) / (sameTrackInstances - 1);
    std::cout << "what an instance holds of its own: " << heldMegabytes (*first) << "\n";
    std::cout << sameTrackInstances - 1 << " extra instances on track 0: " << previous - afterFirst << " MB, " << sameTrackAverage
              << " MB each on average, " << worstExtra << " MB at most\n";

    sameTrack.clear();
    pumpMessagesFor (200);
    std::cout << "the extra instances gone: " << resident() - baseline << " MB above the start\n";

    // One instance per track: nothing of theirs is shared but the process's caches.
    std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>> others;
    const auto beforeOthers = resident();

    for (int track = 1; track < numTracks; ++track)
    {
        others.push_back (std::make_unique<VolsnapPluginAudioProcessor>());
        bindAndWait (*others.back(), token, track);
    }

    const auto allTracks = resident() - baseline;
    const auto perOtherTrack = (resident() - beforeOthers) / (numTracks - 1);
    std::cout << numTracks << " instances, each on its own track: " << allTracks << " MB in all (" << perOtherTrack
              << " MB for each instance after the first)\n";

    // Stepping through track 0, whose pictures the other tracks pushed out of the decoded-picture cache.
    const auto repeat = stepThrough (*first, probe, false);
    const auto waiting = stepThrough (*first, probe, true);
    std::cout << "\nstepping through track 0's " << numPictures << " pictures, one step every " << keyRepeatMs << " ms: worst stall "
              << repeat.worstStallMs << " ms (its own work " << repeat.worstWorkingMs << "), placeholder at " << repeat.placeholders
              << " steps\n"
              << "stepping, each picture waited for: worst stall " << waiting.worstStallMs << " ms (its own work " << waiting.worstWorkingMs
              << "), placeholder at " << waiting.placeholders << " steps, " << waiting.neverShown << " never shown\n\n";

    const auto extraMet = std::max (sameTrackAverage, perOtherTrack) <= extraInstanceGoalMb;
    const auto manyMet = numTracks < 32 || allTracks <= manyInstancesGoalMb;
    const auto stallMet = std::max (repeat.worstStallMs, waiting.worstStallMs) <= stallGoalMs;
    std::cout << "goal: an extra instance at most " << extraInstanceGoalMb << " MB: " << verdict (extraMet) << "\n"
              << "goal: 32 instances of 400-picture tracks within " << manyInstancesGoalMb << " MB: " << verdict (manyMet) << "\n"
              << "goal: no stall over " << stallGoalMs << " ms while stepping: " << verdict (stallMet) << std::endl;

    others.clear();
    return 0;
}
