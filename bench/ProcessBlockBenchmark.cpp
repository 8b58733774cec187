// What the pass-through costs the host: processBlock of the real processor on 2 channels of
// 512 frames, next to a baseline that does only what any block must (ScopedNoDenormals and
// an empty loop over the channels). Run by hand, in a Release build (see the README).
// Prints the median CPU time of each (steadier than wall time on a busy machine) and their
// ratio (goal: at most 1.05).

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "helpers/TemporaryHome.h"
#include "helpers/TestSignals.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <iostream>
#include <map>

namespace
{
    constexpr int channels = 2;
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    constexpr int repetitions = 9;

    const char* const processorName = "ProcessBlock";
    const char* const baselineName = "Baseline";

    juce::AudioBuffer<float> makeBlock()
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::Random random (blockSize);
        TestSignals::fillRandom (buffer, random);
        return buffer;
    }

    void processBlock (benchmark::State& state)
    {
        VolsnapPluginAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        auto buffer = makeBlock();
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }

        processor.releaseResources();
    }

    void baseline (benchmark::State& state)
    {
        auto buffer = makeBlock();

        for (auto _ : state)
        {
            juce::ScopedNoDenormals noDenormals;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                benchmark::DoNotOptimize (channel);

            benchmark::ClobberMemory();
        }
    }

    /** Prints as usual and keeps the median CPU time of each benchmark. */
    class MedianCollector : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                    medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }

        std::map<std::string, double> medians;
    };
}

BENCHMARK (processBlock)->Name (processorName)->Repetitions (repetitions)->ReportAggregatesOnly (true);
BENCHMARK (baseline)->Name (baselineName)->Repetitions (repetitions)->ReportAggregatesOnly (true);

int main (int argc, char** argv)
{
    // The processor reads and writes its settings under HOME: never the real user's.
    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks (&collector);
    benchmark::Shutdown();

    const auto& medians = collector.medians;

    if (medians.count (processorName) == 0 || medians.count (baselineName) == 0)
        return 0; // a filter left one of the two out: nothing to compare

    const auto ratio = medians.at (processorName) / medians.at (baselineName);
    std::cout << "\nprocessBlock / baseline (medians): " << ratio << "  (goal: at most 1.05)" << std::endl;
    return 0;
}
