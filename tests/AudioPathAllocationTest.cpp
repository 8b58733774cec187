/*
 * Counts heap allocations while processBlock runs, with a separate test to show that the counter
 * notices them at all.
 */
#include <gtest/gtest.h>

#include "helpers/AllocationCounter.h"
#include "helpers/TestSignals.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

namespace
{
    constexpr int channels = 2;
    constexpr int blockSize = 512;
    constexpr int blocks = 16;
}

TEST (AudioPath, CounterSeesAnAllocation)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    AllocationCounter counter;
    auto object = std::make_unique<int> (blockSize);
    juce::HeapBlock<float> block (blockSize);

    // One allocation comes from new and one from HeapBlock, which uses malloc, so both routes are
    // seen.
    EXPECT_EQ (counter.count(), 2u);
}

TEST (AudioPath, ProcessBlockAllocatesNothing)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    VolsnapPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 3);
    juce::Random random (3);
    TestSignals::fillRandom (buffer, random);

    // Created after the processor, buffer and MIDI events are set up, so that only the 16
    // processBlock calls are counted.
    AllocationCounter counter;

    for (int block = 0; block < blocks; ++block)
        processor.processBlock (buffer, midi);

    EXPECT_EQ (counter.count(), 0u);
}
