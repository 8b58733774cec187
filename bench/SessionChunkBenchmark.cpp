// What saving and loading a session with a large picture archive costs the host. Run by hand,
// in a Release build:
//
//     build/release/bench/volsnap_session_chunk_benchmark
//
// A session bound to a track whose archive ("pictures") holds 10, 50 and 150 MB. For each,
// the median of five rounds of:
//   - getStateInformation() of an instance holding it, and what JUCE's own way (the XML
//     element, then AudioProcessor::copyXmlToBinary) takes for the same tree;
//   - setStateInformation() of its chunk into a fresh instance, the chunk's reader alone
//     (SessionChunk::read) and JUCE's own reader (after the same checks) on the same chunk;
//   - one juce::Base64::toBase64 of the chunk's bytes, the measure of both.
// And the most memory each added while it ran (resident, above what the process held before),
// with what it left held: for the save the chunk itself, for the load the restored state
// (the live tree's archive, and the copy other threads read, SessionStateSnapshot).
// Goal: save and load each within 1.5 times the Base64 encoding, each adding less than 1.3
// times the chunk at its peak over what it leaves held (for the save, the chunk counted
// as added).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "BenchmarkTiming.h"
#include "PeakMemory.h"
#include "ServiceBenchmarkSetting.h"
#include "model/SessionProperties.h"
#include "plugin/FrozenStateTree.h"
#include "plugin/SessionChunk.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <iomanip>
#include <iostream>
#include <sstream>
#include <memory>

namespace
{
    constexpr int rounds = 5;
    constexpr double bytesPerMegabyte = 1024.0 * 1024.0;
    constexpr double timeGoal = 1.5;
    constexpr double memoryGoal = 1.3;

    /** Bytes of no pattern (an archive of compressed pictures has none), made quickly. */
    juce::MemoryBlock archiveOf (size_t size)
    {
        juce::MemoryBlock block (size);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        juce::uint64 state = 0x9e3779b97f4a7c15ULL;

        for (size_t i = 0; i < size; ++i)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            bytes[i] = static_cast<juce::uint8> (state);
        }

        return block;
    }

    struct Figures
    {
        std::vector<double> ms;
        double peakMegabytes = 0.0;
        double keptMegabytes = 0.0; ///< held once it returned, at that peak

        double median() const { return BenchmarkTiming::median (ms); }
    };

    template <typename Function>
    void measure (Figures& figures, Function&& function)
    {
        double ms = 0.0;
        const auto added = PeakMemory::addedWhile ([&] { ms = BenchmarkTiming::timeMs (function); });
        figures.ms.push_back (ms);
        if (added.peak > figures.peakMegabytes)
        {
            figures.peakMegabytes = added.peak;
            figures.keptMegabytes = added.kept;
        }
    }

    /** JUCE's way of writing the tree the processor saves, as it was written before. */
    void saveAsJuceDoes (VolsnapPluginAudioProcessor& processor, juce::MemoryBlock& chunk)
    {
        auto saved = FrozenStateTree::freeze (processor.valueTreeState.state);
        saved.setProperty (SessionProperties::pluginVersion, 1, nullptr);

        if (auto xml = FrozenStateTree::createXml (saved))
            juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    }
}

int main()
{
    const ServiceBenchmarkSetting setting;
    PeakMemory::giveLargeBlocksBack();

    std::cout << "median of " << rounds << " rounds; memory: the most added while it ran (what it left held), in MB\n\n"
              << std::left << std::setw (10) << "archive" << std::setw (9) << "chunk" << std::setw (10) << "toBase64"
              << std::setw (32) << "save ms (ratio) / MB" << std::setw (32) << "JUCE's save ms / MB" << std::setw (32)
              << "load ms (ratio) / MB" << std::setw (32) << "its reader ms / MB"
              << "JUCE's reader ms / MB\n";

    bool met = true;

    for (const size_t megabytes : { 10, 50, 150 })
    {
        VolsnapPluginAudioProcessor author;
        auto& state = author.valueTreeState.state;
        state.setProperty (SessionProperties::selectedTrackId, "track", nullptr);
        state.setProperty (SessionProperties::imageIndex, 3, nullptr);
        state.setProperty (SessionProperties::positions, archiveOf (4000), nullptr);
        state.setProperty (SessionProperties::pictures, archiveOf (megabytes * 1024 * 1024), nullptr);
        state.setProperty (SessionProperties::descriptions, archiveOf (20000), nullptr);

        juce::MemoryBlock chunk;
        author.getStateInformation (chunk);
        const auto chunkMegabytes = static_cast<double> (chunk.getSize()) / bytesPerMegabyte;

        Figures encode, save, juceSave, load, read, juceRead;

        for (int round = 0; round < rounds; ++round)
        {
            measure (encode, [&] { juce::ignoreUnused (juce::Base64::toBase64 (chunk.getData(), chunk.getSize())); });

            {
                juce::MemoryBlock saved;
                measure (save, [&] { author.getStateInformation (saved); });

                if (saved != chunk)
                    std::cout << "the saved chunk differs from the first one\n";
            }

            {
                juce::MemoryBlock saved;
                measure (juceSave, [&] { saveAsJuceDoes (author, saved); });

                if (saved != chunk)
                    std::cout << "JUCE's chunk differs from ours\n";
            }

            {
                auto reader = std::make_unique<VolsnapPluginAudioProcessor>();
                measure (load, [&] { reader->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize())); });
            }

            measure (read, [&] {
                juce::ignoreUnused (SessionChunk::read (chunk.getData(), static_cast<int> (chunk.getSize()), VolsnapPluginAudioProcessor::stateType));
            });

            measure (juceRead, [&] {
                juce::ignoreUnused (SessionChunk::readThroughJuce (chunk.getData(), static_cast<int> (chunk.getSize()),
                                                                   VolsnapPluginAudioProcessor::stateType));
            });
        }

        const auto saveRatio = save.median() / encode.median();
        const auto loadRatio = load.median() / encode.median();
        met = met && saveRatio <= timeGoal && loadRatio <= timeGoal && save.peakMegabytes < memoryGoal * chunkMegabytes
              && load.peakMegabytes - load.keptMegabytes < memoryGoal * chunkMegabytes;

        const auto cell = [] (const Figures& figures, double ratio) {
            std::ostringstream text;
            text << std::fixed << std::setprecision (1) << figures.median();

            if (ratio > 0.0)
                text << " (" << std::setprecision (2) << ratio << ")";

            text << " / " << std::setprecision (0) << figures.peakMegabytes << " (" << figures.keptMegabytes << ")";
            return text.str();
        };

        std::cout << std::left << std::setw (10) << (std::to_string (megabytes) + " MB") << std::setw (9) << std::fixed
                  << std::setprecision (1) << chunkMegabytes << std::setw (10) << encode.median() << std::setw (32)
                  << cell (save, saveRatio) << std::setw (32) << cell (juceSave, juceSave.median() / encode.median())
                  << std::setw (32) << cell (load, loadRatio) << std::setw (32) << cell (read, read.median() / encode.median())
                  << cell (juceRead, juceRead.median() / encode.median()) << std::endl;
    }

    std::cout << "\ngoal: save and load within " << timeGoal << " times one toBase64 of the chunk, each adding under " << memoryGoal
              << " times the chunk (the load over the state it keeps): " << (met ? "met" : "NOT met") << std::endl;
    return 0;
}
