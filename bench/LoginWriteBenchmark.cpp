// How long a logout or a login keeps the host's message thread when the settings file is slow
// to change: while another process holds the machine's settings lock, and with a slow disk.
// Run by hand, in a Release build:
//
//     build/release/bench/volsnap_login_write_benchmark
//
// Each round logs out (or logs in) on the message thread and times the call itself, beside the
// worst stall of the message thread (a probe posted every 5 ms) until the change is in the
// file; then how long the file took to follow. While the lock is held, a forked child holds
// it for holdMs; with a slow disk, every fsync of the process takes fsyncMs (the benchmark's own
// fsync stands in for the C library's). Goal: the call and the worst stall at most 50 ms.

#include <juce_events/juce_events.h>

#include "BenchmarkTiming.h"
#include "ServiceBenchmarkSetting.h"
#include "StallProbe.h"
#include "helpers/MessageLoop.h"
#include "model/SettingsFile.h"
#include "model/SettingsFileLock.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <atomic>
#include <dlfcn.h>
#include <iomanip>
#include <iostream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    constexpr int rounds = 5;
    constexpr int holdMs = 3000;
    constexpr int fsyncMs = 500;
    constexpr int limitMs = 30000;

    std::atomic<bool> slowDisk { false };
}

/** Every fsync of the process, slowed down while the benchmark wants a slow disk. */
extern "C" int fsync (int descriptor)
{
    using Fsync = int (*) (int);
    static const auto realFsync = reinterpret_cast<Fsync> (::dlsym (RTLD_NEXT, "fsync"));

    if (slowDisk)
        ::usleep (fsyncMs * 1000);

    return realFsync (descriptor);
}

namespace
{
    /** Another process holding the settings lock for holdMs; returns once it holds it. */
    pid_t holdLockElsewhere (const juce::File& settingsFile)
    {
        int ready[2];

        if (::pipe (ready) != 0)
            return -1;

        const auto child = ::fork();

        if (child == 0)
        {
            const SettingsFileLock lock (settingsFile);
            const char signal = 1;
            [[maybe_unused]] const auto written = ::write (ready[1], &signal, 1);
            ::poll (nullptr, 0, holdMs);
            ::_exit (0);
        }

        char signal = 0;
        [[maybe_unused]] const auto read = ::read (ready[0], &signal, 1);
        ::close (ready[0]);
        ::close (ready[1]);
        return child;
    }

    bool settled (VolsnapPluginAudioProcessor& processor) { return processor.syncPool.getNumJobs() == 0 && ! processor.isWritingLogin(); }

    struct Round
    {
        double callMs, worstStallMs, fileFollowedMs;
    };

    enum class Slowness
    {
        none,
        lockHeldElsewhere,
        slowDisk
    };

    Round measure (VolsnapPluginAudioProcessor& processor, ReferenceService& service, bool logout, Slowness slowness)
    {
        const auto settingsFile = processor.settings.getFile();
        const auto tokenWanted = logout ? juce::String() : juce::String (service.issueToken ("alice@example.com"));
        StallProbe probe;
        pumpMessagesFor (50);
        probe.reset();

        pid_t holder = -1;

        if (slowness == Slowness::lockHeldElsewhere)
            holder = holdLockElsewhere (settingsFile);
        else
            slowDisk = slowness == Slowness::slowDisk;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto callMs = BenchmarkTiming::timeMs ([&] {
            if (logout)
                processor.logout();
            else
                processor.loginWithToken (tokenWanted);
        });

        pumpMessagesUntil ([&] { return settled (processor); }, limitMs);
        const auto fileFollowedMs = juce::Time::getMillisecondCounterHiRes() - start;
        pumpMessagesFor (20);
        const auto worst = probe.worst();
        slowDisk = false;

        if (holder > 0)
            ::waitpid (holder, nullptr, 0);

        if (processor.readUserTokenFromDisk() != tokenWanted)
            std::cerr << "the file does not hold the change\n";

        return { callMs, worst, fileFollowedMs };
    }
}

int main()
{
    ServiceBenchmarkSetting setting;
    auto processor = std::make_unique<VolsnapPluginAudioProcessor>();
    pumpMessagesUntil ([&] { return settled (*processor); }, limitMs);

    std::cout << std::fixed << std::setprecision (1);
    std::cout << "Login writes, " << rounds << " rounds each (medians; worst round in brackets)\n";

    const struct
    {
        const char* name;
        Slowness slowness;
    } settings[] = {
        { "another process holds the settings lock for 3 s", Slowness::lockHeldElsewhere },
        { "every fsync takes 0.5 s", Slowness::slowDisk },
    };

    for (const auto& s : settings)
    {
        for (const bool logout : { true, false })
        {
            std::vector<double> calls, stalls, followed;

            for (int round = 0; round < rounds; ++round)
            {
                // Each round changes the login: a logout from a login, a login from a logout.
                measure (*processor, setting.service, ! logout, Slowness::none);

                const auto r = measure (*processor, setting.service, logout, s.slowness);
                calls.push_back (r.callMs);
                stalls.push_back (r.worstStallMs);
                followed.push_back (r.fileFollowedMs);
            }

            std::cout << "  " << s.name << ", " << (logout ? "logout" : "login") << ": the call " << BenchmarkTiming::median (calls)
                      << " ms (" << *std::max_element (calls.begin(), calls.end()) << "), worst stall " << BenchmarkTiming::median (stalls)
                      << " ms (" << *std::max_element (stalls.begin(), stalls.end()) << "), in the file after " << BenchmarkTiming::median (followed)
                      << " ms\n";
        }
    }

    processor.reset();
    return 0;
}
