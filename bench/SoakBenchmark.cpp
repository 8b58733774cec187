// Whether a long session stays flat: memory, open files and threads over many sync rounds of
// several bound instances. Run by hand, in a Release build, with a display (scripts/with-display
// gives one):
//
//     scripts/with-display build/release/bench/volsnap_soak_benchmark [rounds] [--trim] [--no-teardown]
//
// Eight instances logged in as one user, bound to the same demo track of the in-process
// reference service, one of them with its editor in a window. The rounds are compressed in time
// (one after another, not every 30 s); in each: every instance's periodic sync, a picture
// refresh, a gallery step, in every fifth round the shown picture's full size for each instance
// (the editor's gallery asks for it at every step), and one of the track's picture files
// always fails (404). Rounds (300 unless given) follow a warm-up of 150; printed: resident
// memory, the heap in use (what malloc has handed out, apart from what it keeps free), open file
// descriptors and threads before the warm-up, at the start, every 50 rounds, at the end and at
// their highest, the growth per 100 rounds, and the requests for the failing file.
//
// --trim hands the allocator's free memory back to the system (malloc_trim) before each
// reading: what resident memory then loses was the allocator's, not the program's.
// --no-teardown ends the process right after the readings, with the instances, their shared
// pools and caches and the service still there, so that what a heap profiler reports as not
// freed is what the session held at its end:
//
//     scripts/with-display heaptrack build/tests/bench/volsnap_soak_benchmark 300 --no-teardown
//
// Goal: after the warm-up, resident memory grows by less than 1 MB per 100 rounds, and the open
// files and threads never exceed their highest during the warm-up.

#include <juce_events/juce_events.h>

#include "EditorWindow.h"
#include "ProcessResources.h"
#include "ResidentMemory.h"
#include "ServiceBenchmarkSetting.h"
#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
    constexpr int defaultRounds = 300;
    constexpr int numInstances = 8;
    constexpr int fullSizeEveryRounds = 5;
    constexpr int readingEveryRounds = 50;
    constexpr int roundsPerGrowth = 100;
    constexpr int limitMs = 30000;

    /** Long enough for the process to reach its working size. Most of it is the in-process
        service's: it hands each new connection to whichever of its 64 threads is free, and a
        thread's first answers touch its stack and take a malloc arena of its own, about 2.5 MB in
        all over the first hundred rounds; a host process has none of that. */
    constexpr int warmUpRounds = 150;

    // The goal.
    constexpr double mostResidentGrowthPerHundredRounds = 1.0;

    using Instances = std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>>;

    struct Reading
    {
        int round = 0;
        double residentMegabytes = 0.0;
        double heapMegabytes = 0.0;
        int openFiles = 0;
        int threads = 0;

        static Reading now (int round, bool trim)
        {
            if (trim)
                malloc_trim (0);

            return { round, ::residentMegabytes(), ProcessResources::heapInUseMegabytes(), ProcessResources::numOpenFiles(), ProcessResources::numThreads() };
        }

        void raiseTo (const Reading& other)
        {
            round = other.round;
            residentMegabytes = std::max (residentMegabytes, other.residentMegabytes);
            heapMegabytes = std::max (heapMegabytes, other.heapMegabytes);
            openFiles = std::max (openFiles, other.openFiles);
            threads = std::max (threads, other.threads);
        }

        void print (const char* name) const
        {
            std::cout << std::left << std::setw (16) << name << std::right << std::setw (7) << round << std::fixed << std::setprecision (1)
                      << std::setw (15) << residentMegabytes << std::setw (15) << heapMegabytes << std::setw (12) << openFiles
                      << std::setw (10) << threads << std::endl;
        }
    };

    /** Waits until no instance has work left, including what their jobs posted to the message thread. */
    void finishWork (const Instances& instances)
    {
        constexpr int settleMs = 5;
        const auto allIdle = [&] { return std::all_of (instances.begin(), instances.end(), [] (auto& p) { return hasNoBackgroundWork (*p); }); };

        do
        {
            if (! pumpMessagesUntil (allIdle, limitMs))
                std::cout << "(work did not end within " << limitMs << " ms)" << std::endl;

            pumpMessagesFor (settleMs);
        } while (! allIdle());
    }

    /** The path of the plug-in-size file of the bound track's first picture, as the projects list gives it. */
    std::string firstPictureFileOf (VolsnapPluginAudioProcessor& processor, const ReferenceService& service, const ReferenceService::DemoTrack& demo)
    {
        const juce::ScopedLock lock (processor.dataLock);
        const auto& items = processor.projectsData().at ("projects").at (demo.projectId).at ("versions").at (demo.versionId).at ("tracks").at (demo.trackId).at ("items");

        for (const auto& item : items)
            if (item.value ("type", "") == "picture")
                return item.at ("url").at ("plugin").get<std::string>().substr (service.baseUrl().size());

        return {};
    }

    void bind (VolsnapPluginAudioProcessor& processor, const ReferenceService::DemoTrack& demo)
    {
        auto& state = processor.valueTreeState.state;
        state.setProperty (SessionProperties::selectedProjectId, juce::String (demo.projectId), nullptr);
        state.setProperty (SessionProperties::selectedVersionId, juce::String (demo.versionId), nullptr);
        state.setProperty (SessionProperties::selectedTrackId, juce::String (demo.trackId), nullptr);
    }

    /** One round of the session, every instance's part of it. */
    void runRound (const Instances& instances, int round)
    {
        for (auto& instance : instances)
            instance->timerCallback();

        finishWork (instances);

        for (auto& instance : instances)
            instance->refreshPictures();

        finishWork (instances);

        for (auto& instance : instances)
            instance->nextPicture();

        if (round % fullSizeEveryRounds == 0)
            for (auto& instance : instances)
                instance->requestFullSizePicture (instance->galleryPosition().pictureId());

        finishWork (instances);
    }
}

int main (int argc, char** argv)
{
    int rounds = defaultRounds;
    bool trim = false, teardown = true;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--trim") == 0)
            trim = true;
        else if (std::strcmp (argv[i], "--no-teardown") == 0)
            teardown = false;
        else
            rounds = std::max (1, std::atoi (argv[i]));
    }

    ServiceBenchmarkSetting setting;
    auto& service = setting.service;
    const auto demo = service.demoTrackOf ("alice@example.com");
    Instances instances;

    // One instance logs in; the others find the login in the settings, as in a session.
    instances.push_back (std::make_unique<VolsnapPluginAudioProcessor>());
    instances.front()->loginWithToken (juce::String (service.issueToken ("alice@example.com")));
    finishWork (instances);

    const auto failingPath = firstPictureFileOf (*instances.front(), service, demo);
    ReferenceService::Fault notFound;
    notFound.status = 404;
    service.setFault ("GET", failingPath, notFound);

    while (instances.size() < static_cast<size_t> (numInstances))
        instances.push_back (std::make_unique<VolsnapPluginAudioProcessor>());

    EditorWindow window (*instances.front());

    for (auto& instance : instances)
    {
        bind (*instance, demo);
        instance->refreshPictures();
    }

    finishWork (instances);

    std::cout << numInstances << " instances bound to \"" << demo.trackId << "\" (" << instances.front()->pictureOrder.size()
              << " pictures, " << failingPath << " always 404), one editor open; " << rounds << " rounds after "
              << warmUpRounds << " of warm-up" << (trim ? "; malloc_trim before each reading" : "") << "\n\n"
              << std::left << std::setw (16) << "reading" << std::right << std::setw (7) << "round" << std::setw (15) << "resident (MB)"
              << std::setw (15) << "heap in use" << std::setw (12) << "open files" << std::setw (10) << "threads" << std::endl;

    size_t mostFailingRequests = 0;

    // The service in this process logs every request: cleared each round, so that its log is
    // not counted as the session's growth.
    const auto runLoggedRound = [&] (int round) {
        service.clearRequests();
        runRound (instances, round);
        mostFailingRequests = std::max (mostFailingRequests, service.requestsTo ("GET", failingPath).size());
        return Reading::now (round, trim);
    };

    const auto beforeWarmUp = Reading::now (-warmUpRounds, trim);
    beforeWarmUp.print ("before warm-up");
    auto highestInWarmUp = beforeWarmUp;

    for (int round = 1 - warmUpRounds; round < 0; ++round)
        highestInWarmUp.raiseTo (runLoggedRound (round));

    const auto start = runLoggedRound (0);
    highestInWarmUp.raiseTo (start);
    start.print ("start");
    auto highest = start;
    const auto began = juce::Time::getMillisecondCounterHiRes();

    for (int round = 1; round < rounds; ++round)
    {
        const auto reading = runLoggedRound (round);
        highest.raiseTo (reading);

        if (round % readingEveryRounds == 0)
            reading.print ("");
    }

    const auto end = runLoggedRound (rounds);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
    highest.raiseTo (end);
    end.print ("end");
    highest.print ("highest");
    highestInWarmUp.print ("highest, warm-up");

    const auto perHundred = [&] (double growth) { return growth * roundsPerGrowth / rounds; };
    const auto residentGrowth = perHundred (end.residentMegabytes - start.residentMegabytes);

    std::cout << std::fixed << std::setprecision (2) << "\ngrowth per " << roundsPerGrowth << " rounds: resident " << residentGrowth
              << " MB, heap in use " << perHundred (end.heapMegabytes - start.heapMegabytes) << " MB; in the warm-up: resident "
              << start.residentMegabytes - beforeWarmUp.residentMegabytes << " MB, heap in use " << start.heapMegabytes - beforeWarmUp.heapMegabytes
              << " MB\n"
              << std::setprecision (1) << rounds << " rounds in " << seconds << " s (" << 1000.0 * seconds / rounds
              << " ms a round); requests for the failing file in a round: at most " << mostFailingRequests << "\n";

    const bool goalMet = residentGrowth < mostResidentGrowthPerHundredRounds && highest.openFiles <= highestInWarmUp.openFiles
                         && highest.threads <= highestInWarmUp.threads;
    std::cout << "goal (resident growth under " << mostResidentGrowthPerHundredRounds << " MB per " << roundsPerGrowth
              << " rounds; open files and threads never above their highest in the warm-up): " << (goalMet ? "met" : "NOT met") << std::endl;

    if (! teardown)
    {
        // Not even the process's static objects go (the instances' shared pools and caches
        // among them); the profiler is given a moment to write what it recorded last.
        constexpr int profilerFlushMs = 200;
        std::cout.flush();
        juce::Thread::sleep (profilerFlushMs);
        std::_Exit (goalMet ? 0 : 1);
    }

    return goalMet ? 0 : 1;
}
