/*
 * Checks what a host can see of the processor: its description, buses, one parameter, one program
 * and the track name it is given, and that blocks of audio pass through it unaltered. The tests
 * build the processor directly and call it as a host would. Parameterised suites run one body over
 * a table of layouts or block sizes, and the audio tests compare the processed buffer with a copy
 * taken beforehand. Layouts the processor refuses can't be set on it directly, so the
 * surplus-output suite goes through a subclass that accepts them.
 */
#include <gtest/gtest.h>

#include "helpers/TestSignals.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

namespace
{
    using Set = juce::AudioChannelSet;

    /** The real processor in a host that forces a layout the processor itself would refuse. */
    class ForcedLayoutProcessor : public VolsnapPluginAudioProcessor
    {
    public:
        ForcedLayoutProcessor (const Set& input, const Set& output)
        {
            // Has to come before setBusesLayout, which asks isBusesLayoutSupported and would
            // otherwise get the processor's own refusal. The call reaches the override below
            // because the base class is already constructed when this body runs.
            acceptEverything = true;
            BusesLayout layout;
            layout.inputBuses.add (input);
            layout.outputBuses.add (output);
            forced = setBusesLayout (layout);
        }

        // The flag is never reset, so a forced instance goes on accepting whatever layout it is
        // asked about later.
        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            return acceptEverything || VolsnapPluginAudioProcessor::isBusesLayoutSupported (layouts);
        }

        // Result of the constructor's setBusesLayout. A constructor can't return it, so a test
        // must check it before relying on the layout: after a refusal the default stereo buses
        // would still be in place.
        bool forced = false;

    private:
        bool acceptEverything = false;
    };

    /** Runs one block of random audio through the processor; returns the input it was given. */
    juce::AudioBuffer<float> processRandomBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                                 juce::Random& random)
    {
        // processBlock works in place, so the input has to be copied between the filling and the
        // call. The copy has its own samples, as the buffers passed here own theirs. The processor
        // gets no prepareToPlay first.
        TestSignals::fillRandom (buffer, random);
        juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return input;
    }
}

//==============================================================================
TEST (ProcessorShell, DescribesAnEffectWithAnEditor)
{
    VolsnapPluginAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Volsnap");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // Empty until the host reports a track through updateTrackProperties.
    EXPECT_TRUE (processor.hostTrackName.isEmpty());
}

TEST (ProcessorShell, HasOneStereoInputAndOutputBus)
{
    VolsnapPluginAudioProcessor processor;

    // The counts are asserted, not just expected, because getBus returns null for a bus that
    // doesn't exist and the pointers are dereferenced below.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    const auto* input = processor.getBus (true, 0);
    const auto* output = processor.getBus (false, 0);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (input->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (output->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (input->isEnabledByDefault());
    EXPECT_TRUE (output->isEnabledByDefault());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// Cases hold makers, not channel sets: JUCE's leak check runs before GoogleTest's parameters die.
using MakeSet = Set (*)();

// One layout and the answer expected for it. The sets are made by calling input and output inside
// the test body, so they are gone when the test ends.
struct LayoutCase
{
    // Also the suffix of the test's name, where GoogleTest wants unique names of letters, digits
    // and underscores: 5.1 is therefore spelled FiveOne.
    const char* name;
    MakeSet input, output;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase; without it a failure would show the parameter as raw bytes.
void PrintTo (const LayoutCase& testCase, std::ostream* out) { *out << testCase.name; }

class LayoutTest : public testing::TestWithParam<LayoutCase>
{
};

TEST_P (LayoutTest, IsAcceptedOnlyWhenMonoOrStereoOnBothSides)
{
    VolsnapPluginAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input());
    layout.outputBuses.add (GetParam().output());

    EXPECT_EQ (processor.isBusesLayoutSupported (layout), GetParam().accepted);
    // JUCE's public entry compares the number of buses first and then asks isBusesLayoutSupported.
    // With one bus on each side, as here, both must agree.
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), GetParam().accepted);
}

// Both sides have to match: mono and stereo are each accepted, yet StereoToMono is refused.
// DiscreteTwo shows that the channel count isn't enough, since two discrete channels are not the
// stereo set.
INSTANTIATE_TEST_SUITE_P (
    ProcessorShell,
    LayoutTest,
    testing::Values (LayoutCase { "StereoToStereo", Set::stereo, Set::stereo, true },
                     LayoutCase { "MonoToMono", Set::mono, Set::mono, true },
                     LayoutCase { "StereoToMono", Set::stereo, Set::mono, false },
                     LayoutCase { "MonoToStereo", Set::mono, Set::stereo, false },
                     LayoutCase { "FiveOneToFiveOne", Set::create5point1, Set::create5point1, false },
                     LayoutCase { "StereoToFiveOne", Set::stereo, Set::create5point1, false },
                     LayoutCase { "DisabledToStereo", Set::disabled, Set::stereo, false },
                     LayoutCase { "StereoToDisabled", Set::stereo, Set::disabled, false },
                     LayoutCase { "DisabledToDisabled", Set::disabled, Set::disabled, false },
                     LayoutCase { "DiscreteTwoToDiscreteTwo", [] { return Set::discreteChannels (2); },
                                  [] { return Set::discreteChannels (2); }, false }),
    [] (const testing::TestParamInfo<LayoutCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST (ProcessorShell, RegistersTheOneDummyParameter)
{
    VolsnapPluginAudioProcessor processor;

    ASSERT_EQ (processor.getParameters().size(), 1);
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.getParameters()[0]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter, processor.dummyParameter);

    EXPECT_EQ (parameter->getParameterID(), "dummy");
    EXPECT_EQ (parameter->getVersionHint(), 1);
    EXPECT_EQ (parameter->getName (100), "Dummy");
    EXPECT_EQ (parameter->getLabel(), "");
    EXPECT_EQ (parameter->range.start, 0.0f);
    EXPECT_EQ (parameter->range.end, 1.0f);
    EXPECT_EQ (parameter->range.interval, 0.01f);
    EXPECT_EQ (parameter->range.skew, 1.0f);
    // AudioParameterFloat overrides getDefaultValue privately, so it is called through the base
    // class. It returns the normalised value, which equals the plain one for a range of 0 to 1.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue(), 0.0f);
    EXPECT_EQ (parameter->get(), 0.0f);
    EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_FALSE (parameter->isOrientationInverted());

    // Not part of the session state.
    EXPECT_FALSE (processor.valueTreeState.state.getChildWithProperty ("id", "dummy").isValid());
}

TEST (ProcessorShell, MovingTheDummyParameterChangesNothing)
{
    VolsnapPluginAudioProcessor processor;
    // A ValueTree is a handle to shared data, so a plain assignment would follow every change and
    // the comparison at the end would compare the state with itself.
    const auto stateBefore = processor.valueTreeState.state.createCopy();
    juce::MemoryBlock chunkBefore, chunkAfter;
    processor.getStateInformation (chunkBefore);

    processor.dummyParameter->setValueNotifyingHost (0.73f);

    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, 256);
    const auto input = processRandomBlock (processor, buffer, random);
    // Taken after both the parameter move and a processed block, so a trace left in the saved
    // state by either one would show.
    processor.getStateInformation (chunkAfter);

    EXPECT_TRUE (TestSignals::bitIdentical (buffer, 0, input, 0));
    EXPECT_TRUE (TestSignals::bitIdentical (buffer, 1, input, 1));
    EXPECT_TRUE (processor.valueTreeState.state.isEquivalentTo (stateBefore));
    EXPECT_TRUE (chunkAfter == chunkBefore);
}

TEST (ProcessorShell, HasOneProgramNamedDefaultThatIgnoresChanges)
{
    VolsnapPluginAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    processor.setCurrentProgram (0);
    // An index beyond the single program must leave the current one at 0.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (ProcessorShell, KeepsTheHostTrackName)
{
    VolsnapPluginAudioProcessor processor;

    processor.updateTrackProperties ({ "Lead Vocals", juce::Colours::red });
    EXPECT_EQ (processor.hostTrackName, "Lead Vocals");

    processor.updateTrackProperties ({ "Bass", {} });
    EXPECT_EQ (processor.hostTrackName, "Bass");

    // Properties without a name clear the stored one; "Bass" must not linger.
    processor.updateTrackProperties ({});
    EXPECT_EQ (processor.hostTrackName, "");
}

//==============================================================================
struct PassThroughCase
{
    const char* name;
    MakeSet layout;
    int blockSize;
};

void PrintTo (const PassThroughCase& testCase, std::ostream* out) { *out << testCase.name; }

class PassThroughTest : public testing::TestWithParam<PassThroughCase>
{
};

TEST_P (PassThroughTest, LeavesEveryBitOfTheAudioAndMidi)
{
    VolsnapPluginAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().layout());
    layout.outputBuses.add (GetParam().layout());
    // The layout is set before prepareToPlay, since JUCE doesn't allow bus changes while a
    // processor is prepared for playing.
    ASSERT_TRUE (processor.setBusesLayout (layout));

    const auto channels = GetParam().layout().size();
    const auto blockSize = GetParam().blockSize;
    processor.prepareToPlay (48000.0, blockSize);

    // Seeded with the block size, so each case gets the same audio on every run.
    juce::Random random (blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // Position 0 is the one sample position that exists in a block of one sample.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    constexpr int blocks = 3;

    for (int block = 0; block < blocks; ++block)
    {
        TestSignals::fillRandom (buffer, random);
        const juce::AudioBuffer<float> input (buffer);

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < channels; ++channel)
            EXPECT_TRUE (TestSignals::bitIdentical (buffer, channel, input, channel)) << "channel " << channel;
    }

    // The same MIDI buffer went through all three blocks without being refilled, so a block that
    // dropped the note or added another would change the count.
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
    processor.releaseResources();
}

// Sizes run from a single sample to 4096, with 513 as one that is no power of two.
INSTANTIATE_TEST_SUITE_P (ProcessorShell,
                          PassThroughTest,
                          testing::Values (PassThroughCase { "StereoOneSample", Set::stereo, 1 },
                                           PassThroughCase { "Stereo64", Set::stereo, 64 },
                                           PassThroughCase { "Stereo513", Set::stereo, 513 },
                                           PassThroughCase { "Stereo4096", Set::stereo, 4096 },
                                           PassThroughCase { "Mono1", Set::mono, 1 },
                                           PassThroughCase { "Mono512", Set::mono, 512 }),
                          [] (const testing::TestParamInfo<PassThroughCase>& info) { return std::string (info.param.name); });

TEST (ProcessorShell, MarksTheBufferAsNotSilent)
{
    VolsnapPluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    buffer.clear();
    // clear() sets a flag beside zeroing the samples, and this test is about the flag. The
    // assertion makes sure it was set, or the check after processBlock would prove nothing.
    ASSERT_TRUE (buffer.hasBeenCleared());

    processor.processBlock (buffer, midi);

    EXPECT_FALSE (buffer.hasBeenCleared());
}

struct SurplusCase
{
    const char* name;
    MakeSet input, output;
};

void PrintTo (const SurplusCase& testCase, std::ostream* out) { *out << testCase.name; }

class SurplusOutputTest : public testing::TestWithParam<SurplusCase>
{
};

TEST_P (SurplusOutputTest, SilencesOutputsBeyondTheInputsAndKeepsTheRest)
{
    ForcedLayoutProcessor processor (GetParam().input(), GetParam().output());
    ASSERT_TRUE (processor.forced);

    const auto inputs = processor.getTotalNumInputChannels();
    const auto outputs = processor.getTotalNumOutputChannels();
    ASSERT_EQ (inputs, GetParam().input().size());
    ASSERT_EQ (outputs, GetParam().output().size());

    juce::Random random (5);
    // Input and output share one buffer as wide as the larger side. Every channel starts with
    // random audio, so silence found later was written by the processor.
    juce::AudioBuffer<float> buffer (juce::jmax (inputs, outputs), 300);
    const auto input = processRandomBlock (processor, buffer, random);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        // With stereo in and 5.1 out, channels 2 to 5 must be silent while 0 and 1 stay as they
        // were. With stereo in and mono out no channel meets the condition: channel 1 is beyond
        // the outputs and must be left untouched. With no input, both outputs are silenced.
        if (channel >= inputs && channel < outputs)
            EXPECT_TRUE (TestSignals::silent (buffer, channel)) << "channel " << channel;
        else
            EXPECT_TRUE (TestSignals::bitIdentical (buffer, channel, input, channel)) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (ProcessorShell,
                          SurplusOutputTest,
                          testing::Values (SurplusCase { "MonoToStereo", Set::mono, Set::stereo },
                                           SurplusCase { "NoInputToStereo", Set::disabled, Set::stereo },
                                           SurplusCase { "StereoToFiveOne", Set::stereo, Set::create5point1 },
                                           SurplusCase { "StereoToMono", Set::stereo, Set::mono }),
                          [] (const testing::TestParamInfo<SurplusCase>& info) { return std::string (info.param.name); });
