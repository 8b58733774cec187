/*
 * Checks in a hosted instance which bus layouts are accepted and that audio comes out with the
 * very bits that went in. The playing tests share one routine that prepares the instance, runs
 * blocks and releases it. Each test sets up its layout or parameter values before calling it.
 */
#include <gtest/gtest.h>

#include "HostedVolsnap.h"
#include "helpers/TestSignals.h"

namespace
{
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    /** Plays random blocks of several sizes through the instance and compares every bit. */
    void expectBitIdenticalOutput (juce::AudioPluginInstance& instance, int channels)
    {
        instance.prepareToPlay (HostedVolsnap::sampleRate, HostedVolsnap::maximumBlockSize);
        // Seeded with the channel count, so a failing run can be repeated with the same samples.
        juce::Random random (channels);
        juce::MidiBuffer midi;

        for (const auto blockSize : { 1, 64, 500, 512, HostedVolsnap::maximumBlockSize })
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);
            TestSignals::fillRandom (buffer, random);
            // processBlock overwrites its buffer, so the comparison needs a copy taken beforehand.
            const juce::AudioBuffer<float> input (buffer);

            instance.processBlock (buffer, midi);

            // Bits are compared because float equality would miss a changed sign of zero and
            // reject an unchanged NaN.
            for (int channel = 0; channel < channels; ++channel)
                EXPECT_TRUE (TestSignals::bitIdentical (buffer, channel, input, channel))
                    << "block size " << blockSize << ", channel " << channel;
        }

        instance.releaseResources();
    }
}

TEST (HostedPluginAudio, AcceptsMatchingMonoOrStereoOnly)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);

    // Input and output must match and be mono or stereo: stereo to mono breaks the first rule, 5.1
    // to 5.1 the second, stereo to 5.1 both.
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::create5point1())));
}

TEST (HostedPluginAudio, StereoPassesBitIdentical)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getTotalNumInputChannels(), 2);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 2);

    expectBitIdenticalOutput (*instance, 2);
}

TEST (HostedPluginAudio, MonoPassesBitIdentical)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);
    // Instances start out stereo, so the layout is changed here, before prepareToPlay.
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 1);

    expectBitIdenticalOutput (*instance, 1);
}

TEST (HostedPluginAudio, MovingDummyChangesNothing)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);

    // Bypass is left alone, so that the samples still take the normal processing path while the
    // other parameter is moved.
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
            parameter->setValueNotifyingHost (0.61f);

    expectBitIdenticalOutput (*instance, 2);
}
