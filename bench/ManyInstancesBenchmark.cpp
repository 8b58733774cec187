// What a session of many Volsnap instances, all logged in as one user, costs the process and
// the service. Run by hand, in a Release build:
//
//     build/release/bench/volsnap_many_instances_benchmark
//
// For 1, 8, 32 and 64 instances against the reference service (in this process, on
// 127.0.0.1): the threads and resident memory the instances added, the time it took to
// create them and the requests their opening syncs sent, and for a sync round (every
// instance's periodic sync, all at once) the requests the service saw, the time until every
// instance had published and the CPU time of the process. The round's figures are medians
// of 15 rounds.

#include <juce_events/juce_events.h>

#include "BenchmarkTiming.h"
#include "ProcessResources.h"
#include "ResidentMemory.h"
#include "ServiceBenchmarkSetting.h"
#include "helpers/MessageLoop.h"
#include "helpers/TemporaryHome.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "service/ReferenceService.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>

namespace
{
    constexpr int numRounds = 15;
    constexpr int limitMs = 30000;

    // The goals.
    constexpr size_t requestsPerRound = 2;
    constexpr int mostThreads = 4;
    constexpr double mostMegabytesPerInstance = 1.0;
    constexpr double mostCpuRatio = 1.5;
    constexpr double mostPublishMs = 1000.0;
    constexpr double mostCreationMs = 1000.0;
    constexpr int instancesForCreationGoal = 64;

    double cpuMs()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        constexpr double msPerSecond = 1000.0, usPerMs = 1000.0;
        auto ms = [&] (const timeval& t) { return static_cast<double> (t.tv_sec) * msPerSecond + static_cast<double> (t.tv_usec) / usPerMs; };
        return ms (usage.ru_utime) + ms (usage.ru_stime);
    }

    /** The projects sync publishes last in an instance's round (its user sync ran before it). */
    bool hasPublishedSince (VolsnapPluginAudioProcessor& processor, juce::Time roundStart)
    {
        const juce::ScopedLock lock (processor.dataLock);
        return processor.lastSyncTime >= roundStart;
    }

    struct Figures
    {
        int instances = 0;
        int threadsAdded = 0;
        double megabytesAdded = 0.0;
        double creationMs = 0.0;
        size_t openingRequests = 0;
        size_t requests = 0;
        double publishMs = 0.0;
        double roundCpuMs = 0.0;
    };

    Figures measure (ReferenceService& service, int numInstances)
    {
        Figures figures;
        figures.instances = numInstances;
        const auto threadsBefore = ProcessResources::numThreads();
        const auto megabytesBefore = residentMegabytes();

        std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>> instances;
        instances.reserve (static_cast<size_t> (numInstances));
        service.clearRequests();

        figures.creationMs = BenchmarkTiming::timeMs ([&] {
            for (int i = 0; i < numInstances; ++i)
                instances.push_back (std::make_unique<VolsnapPluginAudioProcessor>());
        });

        // The syncs the stored login started.
        pumpMessagesUntil ([&] { return std::all_of (instances.begin(), instances.end(), [] (auto& p) { return p->syncPool.getNumJobs() == 0; }); }, limitMs);
        figures.openingRequests = service.requests().size();

        std::vector<double> publishTimes, cpuTimes;
        std::vector<size_t> requestCounts;

        for (int round = 0; round < numRounds; ++round)
        {
            // lastSyncTime has millisecond steps: a round starts on a later one than the last ended.
            juce::Thread::sleep (2);
            service.clearRequests();
            const auto roundStart = juce::Time::getCurrentTime();
            const auto cpuBefore = cpuMs();
            const auto started = juce::Time::getMillisecondCounterHiRes();

            for (auto& instance : instances)
                instance->timerCallback();

            const bool published = pumpMessagesUntil ([&] {
                return std::all_of (instances.begin(), instances.end(),
                                    [&] (auto& p) { return hasPublishedSince (*p, roundStart); });
            },
                                                      limitMs);

            publishTimes.push_back (published ? juce::Time::getMillisecondCounterHiRes() - started : static_cast<double> (limitMs));
            pumpMessagesFor (5);
            cpuTimes.push_back (cpuMs() - cpuBefore);
            requestCounts.push_back (service.requests().size());
        }

        figures.publishMs = BenchmarkTiming::median (publishTimes);
        figures.roundCpuMs = BenchmarkTiming::median (cpuTimes);
        figures.requests = *std::max_element (requestCounts.begin(), requestCounts.end());
        figures.threadsAdded = ProcessResources::numThreads() - threadsBefore;
        figures.megabytesAdded = residentMegabytes() - megabytesBefore;

        instances.clear();
        pumpMessagesFor (100);
        return figures;
    }
} // namespace

int main()
{
    ServiceBenchmarkSetting setting;
    auto& service = setting.service;

    {
        // One instance logs in; the others find the login in the settings, as in a session.
        VolsnapPluginAudioProcessor first;
        first.loginWithToken (juce::String (service.issueToken ("alice@example.com")));
        pumpMessagesUntil ([&] { return first.syncPool.getNumJobs() == 0 && ! first.isWritingLogin(); }, limitMs);
    }

    // A first, unmeasured pass warms up the allocator, the fonts and the service.
    measure (service, 8);

    std::vector<Figures> all;

    for (int count : { 1, 8, 32, 64 })
        all.push_back (measure (service, count));

    const auto& one = all.front();
    bool goalMet = true;

    std::cout << std::fixed << std::setprecision (1)
              << "| Instances | Threads added | Resident memory added (MB) | Per extra instance (MB) | Requests per round"
                 " | All published after (ms) | CPU per round (ms) | CPU ratio to one | Creating them (ms) | Requests while opening |\n"
              << "|---|---|---|---|---|---|---|---|---|---|\n";

    for (const auto& f : all)
    {
        const auto perExtra = f.instances > 1 ? (f.megabytesAdded - one.megabytesAdded) / (f.instances - 1) : 0.0;
        const auto cpuRatio = one.roundCpuMs > 0.0 ? f.roundCpuMs / one.roundCpuMs : 0.0;

        std::cout << "| " << f.instances << " | " << f.threadsAdded << " | " << f.megabytesAdded << " | "
                  << std::setprecision (3) << perExtra << std::setprecision (1) << " | " << f.requests << " | "
                  << f.publishMs << " | " << f.roundCpuMs << " | " << std::setprecision (2) << cpuRatio
                  << std::setprecision (1) << " | " << f.creationMs << " | " << f.openingRequests << " |\n";

        goalMet = goalMet && f.requests == requestsPerRound && f.threadsAdded <= mostThreads
                  && perExtra < mostMegabytesPerInstance && cpuRatio <= mostCpuRatio && f.publishMs <= mostPublishMs
                  && (f.instances != instancesForCreationGoal || f.creationMs < mostCreationMs);
    }

    std::cout << "\nGoal (2 requests and at most 4 threads at every size, under 1 MB per extra instance, CPU per round"
                 " at most 1.5 times one instance's, all published within 1 s, 64 instances created in under 1 s): "
              << (goalMet ? "met" : "NOT met") << "\n";
    return goalMet ? 0 : 1;
}
