#pragma once

#include "BenchmarkTiming.h"
#include "net/HttpClient.h"
#include "sync/PictureBatchDownload.h"
#include "sync/PictureFile.h"

#include <curl/curl.h>

#include <atomic>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

/** The ways of fetching a set of picture files that the transfer benchmarks compare, on Linux
    and under Wine alike, and how they print their figures. */
namespace TransferTimings
{
    using Requests = std::vector<PictureBatchDownload::Request>;

    /** The former layer's connections at once. */
    constexpr int formerConnections = 8;

    /** The floor: one fresh connection per file, one file after another, nothing decoded. */
    inline bool fetchOneByOne (const Requests& requests, const std::string& authorityFile = {})
    {
        bool allArrived = true;

        for (const auto& request : requests)
        {
            auto* easy = curl_easy_init();
            curl_easy_setopt (easy, CURLOPT_URL, request.address.toRawUTF8());
            curl_easy_setopt (easy, CURLOPT_NOPROXY, "*");
            curl_easy_setopt (
                easy, CURLOPT_WRITEFUNCTION, +[] (char*, size_t size, size_t count, void*) { return size * count; });

            if (! authorityFile.empty())
                curl_easy_setopt (easy, CURLOPT_CAINFO, authorityFile.c_str());

            long status = 0;
            allArrived = curl_easy_perform (easy) == CURLE_OK && allArrived;
            curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
            allArrived = allArrived && status == 200;
            curl_easy_cleanup (easy);
        }

        return allArrived;
    }

    /** The former layer: JUCE's URL streams (curl on Linux, WinINet on Windows), a few at a
        time, each file decoded. */
    inline bool fetchWithJuceStreams (const Requests& requests)
    {
        std::atomic<size_t> next { 0 };
        std::atomic<size_t> decoded { 0 };
        std::vector<std::thread> workers;

        for (int i = 0; i < formerConnections; ++i)
            workers.emplace_back ([&] {
                for (auto index = next++; index < requests.size(); index = next++)
                {
                    juce::WebInputStream stream (juce::URL (requests[index].address), false);
                    juce::MemoryBlock bytes;

                    if (stream.connect (nullptr))
                        stream.readIntoMemoryBlock (bytes);

                    if (PictureFile::fromBytes (bytes).has_value())
                        ++decoded;
                }
            });

        for (auto& worker : workers)
            worker.join();

        return decoded == requests.size();
    }

    /** The plug-in's download with a client of its own, so its connections open in the round. */
    inline bool fetchWithPluginClient (const Requests& requests)
    {
        const auto client = HttpClient::shared (HttpClient::Traffic::files);
        return PictureBatchDownload::fetchAll (requests).size() == requests.size();
    }

    inline void report (const std::string& what, double ms, double floorMs = 0)
    {
        std::cout << "    " << std::left << std::setw (34) << what << std::right << std::setw (9) << std::fixed
                  << std::setprecision (1) << ms << " ms";

        if (floorMs > 0)
            std::cout << "   (" << std::setprecision (2) << ms / floorMs << " x floor)";

        std::cout << "\n"
                  << std::flush;
    }

    /** The median time of fetching the files with fetch, over the rounds. */
    template <typename Fetch>
    double medianOf (int rounds, const Requests& requests, Fetch&& fetch)
    {
        std::vector<double> times;

        for (int round = 0; round < rounds; ++round)
            times.push_back (BenchmarkTiming::timeMs ([&] {
                if (! fetch (requests))
                    std::cerr << "    (" << requests.size() << " files: some did not arrive)\n";
            }));

        return BenchmarkTiming::median (times);
    }
}
