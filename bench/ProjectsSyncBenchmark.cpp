// How much the projects sync adds to parsing the list answer: a large generated projects
// document goes through the sync's parse-and-publish step and, next to it, through a bare
// nlohmann::json::parse of the same text. Run by hand, in a Release build:
//
//     build/release/bench/volsnap_projects_sync_benchmark
//
// Prints the median time of each and their ratio (goal: at most 1.2).

#include <juce_events/juce_events.h>

#include "BenchmarkTiming.h"
#include "helpers/TemporaryHome.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/ProjectsSyncResult.h"

#include <iostream>
#include <vector>

namespace
{
    // The counts multiply: 100 projects x 3 versions x 10 tracks give 3,000 tracks, and 10
    // pictures in each make 30,000 picture entries, so these four numbers set the size of the text
    // both timings parse.
    constexpr int projects = 100, versionsPerProject = 3, tracksPerVersion = 10, picturesPerTrack = 10;
    constexpr int rounds = 31;

    // Builds the tree from the inside out. Each level's object is complete before it is copied
    // into its parent, so an entry added to items after the tracks assignment would not reach the
    // document.
    juce::String makeProjectsDocument()
    {
        nlohmann::json all = nlohmann::json::object();

        for (int p = 0; p < projects; ++p)
        {
            nlohmann::json versions = nlohmann::json::object();

            for (int v = 0; v < versionsPerProject; ++v)
            {
                nlohmann::json tracks = nlohmann::json::object();

                for (int t = 0; t < tracksPerVersion; ++t)
                {
                    nlohmann::json items = nlohmann::json::object();

                    for (int i = 0; i < picturesPerTrack; ++i)
                    {
                        // Joins all four loop indices, so no id repeats across the document:
                        // project 2, version 0, track 3, picture 7 gives "pic-2-0-3-7".
                        const auto id = "pic-" + std::to_string (p) + "-" + std::to_string (v) + "-" + std::to_string (t)
                                        + "-" + std::to_string (i);
                        items[id] = { { "id", id },
                                      { "type", "picture" },
                                      { "position", i },
                                      { "description", "Picture " + std::to_string (i) + " of the mix session" },
                                      { "inserted_at", "2024-03-05T14:07:09.000Z" },
                                      { "url",
                                        { { "plugin", "https://files.example.com/plugin/" + id + ".jpg" },
                                          { "full", "https://files.example.com/full/" + id + ".jpg" } } } };
                    }

                    tracks["track-" + std::to_string (t)] = { { "title", "Track " + std::to_string (t) }, { "items", items } };
                }

                versions["version-" + std::to_string (v)] = { { "title", "Version " + std::to_string (v) }, { "tracks", tracks } };
            }

            all["project-" + std::to_string (p)] = { { "title", "Project " + std::to_string (p) }, { "versions", versions } };
        }

        // The string from dump() is a temporary that lives until the end of this statement, long
        // enough for fromUTF8 to copy its bytes.
        return juce::String::fromUTF8 (nlohmann::json { { "projects", all } }.dump().c_str());
    }

}

int main()
{
    // Declared before the processor, so HOME already points to the temporary folder when the
    // processor is constructed, and the processor is destroyed before JUCE and the folder.
    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    const auto body = makeProjectsDocument();
    VolsnapPluginAudioProcessor processor;
    std::vector<double> bare, sync;

    for (int round = 0; round < rounds; ++round)
    {
        // The baseline's document is destroyed inside the lambda, so its time covers freeing the
        // tree as well as parsing it.
        bare.push_back (BenchmarkTiming::timeMs ([&] {
            const auto* text = body.toRawUTF8();
            auto document = nlohmann::json::parse (text, text + body.getNumBytesAsUTF8());
            juce::ignoreUnused (document);
        }));

        // The result is constructed from body inside the lambda, so its parsing counts towards the
        // sync time along with the publishing. Both measurements alternate within a round, so a
        // slow spell on the machine tends to affect both.
        sync.push_back (BenchmarkTiming::timeMs ([&] {
            processor.catalogue.publishProjects (ProjectsSyncResult (body), processor.currentLogin());
        }));

        // The announcements each publish posted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    const auto bareMs = BenchmarkTiming::median (bare), syncMs = BenchmarkTiming::median (sync);
    std::cout << "document: " << body.getNumBytesAsUTF8() / 1024 << " KiB, " << rounds << " rounds (medians)\n"
              << "bare nlohmann::json::parse:      " << bareMs << " ms\n"
              << "projects sync parse and publish: " << syncMs << " ms\n"
              << "ratio: " << syncMs / bareMs << " (goal: at most 1.2)\n";

    const juce::ScopedLock lock (processor.dataLock);
    // Checks the published data, not the timings: the exit code is 0 only with 100 projects
    // present. A missing "projects" key falls back to an empty object, whose size 0 gives exit
    // code 1.
    return processor.projectsData().value ("projects", nlohmann::json::object()).size() == projects ? 0 : 1;
}
