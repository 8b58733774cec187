// The Windows build's two candidate HTTP stacks side by side under Wine: the plug-in's client
// (the cross-built libcurl with Schannel) against JUCE's URL streams (WinINet, the platform's
// own stack), fetching the reference service's demo picture files. Run by hand after
// scripts/build-windows --tests, with the service native on Linux (README, "Windows"):
//
//     tests/windows/run-under-wine run PREFIX build/release/service/volsnap-service build/windows/bench/volsnap_windows_transfer_benchmark.exe [rounds]
//
// VOLSNAP_SERVICE_ARGUMENTS="--latency 50" puts the service behind its 50 ms link. Plain HTTP
// only: Wine's Schannel and WinINet trust the system's store, which a test authority is not in.
// For 40 and 400 files it prints the median time of the floor (one after another, each on a
// fresh connection, with the same libcurl), WinINet through JUCE with 8 connections, and the
// plug-in's download, the last two with every file decoded.

#include <juce_events/juce_events.h>

#include "TransferTimings.h"

#include <cstdlib>

namespace
{
    using namespace TransferTimings;

    /** count requests spread over the demo data's plug-in-size pictures (480 x 270 PNGs). */
    Requests demoPictureRequests (const std::string& serviceUrl, int count)
    {
        static const char* const ids[] = { "pic-1001", "pic-1002", "pic-1003", "pic-1004", "pic-1005", "pic-1006",
                                           "pic-1007", "pic-1008", "pic-2001", "pic-2002", "pic-2003", "pic-2004" };
        Requests requests;

        for (int i = 0; i < count; ++i)
        {
            const auto* id = ids[static_cast<size_t> (i) % std::size (ids)];
            requests.push_back ({ juce::String (i), juce::String (serviceUrl + "/files/" + id + "/plugin.png") });
        }

        return requests;
    }
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    const auto* url = std::getenv ("VOLSNAP_SERVICE_URL");

    if (url == nullptr)
    {
        std::cerr << "VOLSNAP_SERVICE_URL names no service (run-under-wine sets it)\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::cout << "service " << url << (std::getenv ("VOLSNAP_SERVICE_ARGUMENTS") != nullptr ? " " : "")
              << juce::String (std::getenv ("VOLSNAP_SERVICE_ARGUMENTS")) << "\n";

    for (const int count : { 40, 400 })
    {
        const auto requests = demoPictureRequests (url, count);
        std::cout << "  " << count << " files\n";
        const auto floorMs = medianOf (rounds, requests, [] (const Requests& r) { return fetchOneByOne (r); });
        report ("floor (one by one, fresh conn.)", floorMs);
        report ("WinINet (JUCE), " + std::to_string (formerConnections) + " connections",
                medianOf (rounds, requests, fetchWithJuceStreams),
                floorMs);
        report ("plug-in client (libcurl)", medianOf (rounds, requests, fetchWithPluginClient), floorMs);
    }

    return 0;
}
