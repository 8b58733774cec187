// What a plug-in scanner costs the service and the host: instances created and destroyed one
// after another, each the only one while it lives, with a login stored on the machine. Run by
// hand, in a Release build:
//
//     build/release/bench/volsnap_plugin_scan_benchmark
//
// Against the reference service in this process (on 127.0.0.1), 100 cycles of each kind:
// instances that live until their first syncs are done, and instances destroyed after 5 ms of
// the message loop, as a scanner that asks the plug-in a few questions. Printed: the requests
// the service saw, and the time creating and destroying an instance took (median and worst).
// The login is stored the way another process would store it, so the first cycle finds no
// answer in the process and asks.

#include <juce_events/juce_events.h>

#include "BenchmarkTiming.h"
#include "ServiceBenchmarkSetting.h"
#include "helpers/MessageLoop.h"
#include "model/LoginSettings.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "service/ReferenceService.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

namespace
{
    constexpr int cycles = 100;
    constexpr int limitMs = 30000;
    constexpr int briefLifeMs = 5;

    // The goals: one round's requests for all the cycles, and a destruction that waits for
    // nothing it need not (what remains is JUCE's joining of the shared threads).
    constexpr size_t mostRequests = 2;
    constexpr double mostDestroyMs = 10.0;

    struct Figures
    {
        const char* name;
        size_t requests = 0;
        double medianCreateMs = 0.0, worstCreateMs = 0.0;
        double medianDestroyMs = 0.0, worstDestroyMs = 0.0;
    };

    /** Stores a login on the machine as another process would, without any instance's sync. */
    void storeLogin (ReferenceService& service)
    {
        juce::CriticalSection dataLock;
        LoginSettings login (LoginSettings::defaultLocation(), dataLock, [] {});
        login.prepareFolder();
        login.writeToken (juce::String (service.issueToken ("alice@example.com")));
    }

    /** 100 cycles with a login stored just now, for which the process keeps no answer yet. */
    Figures measure (ReferenceService& service, const char* name, bool untilSynced)
    {
        storeLogin (service);
        service.clearRequests();

        Figures figures { name };
        std::vector<double> createTimes, destroyTimes;

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            std::unique_ptr<VolsnapPluginAudioProcessor> instance;
            createTimes.push_back (BenchmarkTiming::timeMs ([&] { instance = std::make_unique<VolsnapPluginAudioProcessor>(); }));

            if (untilSynced)
                pumpMessagesUntil ([&] { return instance->syncPool.getNumJobs() == 0; }, limitMs);
            else
                pumpMessagesFor (briefLifeMs);

            destroyTimes.push_back (BenchmarkTiming::timeMs ([&] { instance.reset(); }));
        }

        figures.requests = service.requests().size();
        figures.medianCreateMs = BenchmarkTiming::median (createTimes);
        figures.worstCreateMs = *std::max_element (createTimes.begin(), createTimes.end());
        figures.medianDestroyMs = BenchmarkTiming::median (destroyTimes);
        figures.worstDestroyMs = *std::max_element (destroyTimes.begin(), destroyTimes.end());
        return figures;
    }
} // namespace

int main()
{
    ServiceBenchmarkSetting setting;
    auto& service = setting.service;

    // A first, unmeasured pass warms up the allocator and the service.
    measure (service, "warm-up", true);

    const Figures all[] = {
        measure (service, "until its syncs are done", true),
        measure (service, "5 ms of the message loop", false),
    };

    bool goalMet = true;
    std::cout << std::fixed << std::setprecision (1)
              << "| 100 cycles, each instance living | Requests | Creating (ms), median / worst | Destroying (ms), median / worst |\n"
              << "|---|---|---|---|\n";

    for (const auto& f : all)
    {
        std::cout << "| " << f.name << " | " << f.requests << " | " << f.medianCreateMs << " / " << f.worstCreateMs << " | "
                  << f.medianDestroyMs << " / " << f.worstDestroyMs << " |\n";
        goalMet = goalMet && f.requests <= mostRequests && f.worstDestroyMs <= mostDestroyMs;
    }

    std::cout << "\nGoal (at most 2 requests for the 100 cycles, no destruction over 10 ms): " << (goalMet ? "met" : "NOT met") << "\n";
    return goalMet ? 0 : 1;
}
