#include <gtest/gtest.h>

#include "BoundSession.h"
#include "Lv2Instance.h"
#include "Lv2World.h"
#include "UridMap.h"
#include "helpers/AllocationCounter.h"
#include "helpers/StateChunk.h"
#include "helpers/TestSignals.h"

#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    const std::string pluginUri { VOLSNAP_LV2_URI };
    const std::string stateKey { pluginUri + ":StateString" };
    constexpr double sampleRate = 48000.0;
    constexpr std::uint32_t maximumBlockSize = 1024;
    constexpr int channels = 2;

    /** The built Volsnap.lv2 as lilv finds it: the world that read its description and the plug-in. */
    class Lv2PluginTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            plugin = world.plugin (pluginUri);
            ASSERT_NE (plugin, nullptr) << "lilv finds no " << pluginUri << " in " << VOLSNAP_LV2_BUNDLE;
        }

        std::unique_ptr<Lv2Instance> instantiate()
        {
            auto instance = std::make_unique<Lv2Instance> (world, *plugin, urids, sampleRate, maximumBlockSize);
            EXPECT_TRUE (instance->isLoaded()) << "lilv could not instantiate " << pluginUri;
            EXPECT_TRUE (instance->hasStateInterface());
            EXPECT_EQ (instance->numInputs(), static_cast<std::size_t> (channels));
            EXPECT_EQ (instance->numOutputs(), static_cast<std::size_t> (channels));

            if (! instance->isLoaded() || ! instance->hasStateInterface()
                || instance->numInputs() != static_cast<std::size_t> (channels)
                || instance->numOutputs() != static_cast<std::size_t> (channels))
                return nullptr;

            return instance;
        }

        /** Runs one block of random samples through the instance, expects them back bit for bit,
            and returns how many allocations the plug-in's run made. */
        std::size_t playBlock (Lv2Instance& instance, std::uint32_t blockSize, juce::Random& random)
        {
            juce::AudioBuffer<float> input (channels, static_cast<int> (blockSize));
            TestSignals::fillRandom (input, random);

            for (int channel = 0; channel < channels; ++channel)
            {
                // A debug build of JUCE's LV2 wrapper reports NaN input as a failed assertion,
                // and the report allocates: the other special values stand in for it.
                auto* samples = input.getWritePointer (channel);
                std::replace_if (
                    samples,
                    samples + blockSize,
                    [] (float sample) { return std::isnan (sample); },
                    std::numeric_limits<float>::infinity());
                std::copy_n (samples, blockSize, instance.input (static_cast<std::size_t> (channel)));
            }

            const AllocationCounter counter;
            instance.run (blockSize);
            const auto allocations = counter.count();

            for (int channel = 0; channel < channels; ++channel)
                EXPECT_EQ (std::memcmp (instance.output (static_cast<std::size_t> (channel)),
                                        input.getReadPointer (channel),
                                        blockSize * sizeof (float)),
                           0)
                    << "block size " << blockSize << ", channel " << channel;

            return allocations;
        }

        /** The state property in the form Volsnap stores it: its session chunk as JUCE's base64 text. */
        Lv2Instance::Property stateProperty (const juce::MemoryBlock& chunk)
        {
            const auto text = chunk.toBase64Encoding();
            const auto* bytes = text.toRawUTF8();
            return { urids.map (stateKey),
                     urids.map (LV2_ATOM__String),
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     std::vector<char> (bytes, bytes + text.getNumBytesAsUTF8() + 1) };
        }

        /** The session chunk in saved properties: the one string property, decoded; empty after a failure. */
        juce::MemoryBlock chunkIn (const std::vector<Lv2Instance::Property>& properties)
        {
            if (properties.size() != 1)
            {
                ADD_FAILURE() << "expected one state property, got " << properties.size();
                return {};
            }

            const auto& property = properties.front();
            EXPECT_EQ (property.key, urids.map (stateKey));
            EXPECT_EQ (property.type, urids.map (LV2_ATOM__String));
            EXPECT_EQ (property.flags, static_cast<std::uint32_t> (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));

            // An atom:String is its UTF-8 text with the closing zero byte.
            if (property.value.empty() || property.value.back() != 0)
            {
                ADD_FAILURE() << "the state string does not end in a zero byte";
                return {};
            }

            juce::MemoryBlock chunk;

            if (! chunk.fromBase64Encoding (juce::String::fromUTF8 (property.value.data())))
                ADD_FAILURE() << "the state string is no base64 text of JUCE's";

            return chunk;
        }

        Lv2World world { VOLSNAP_LV2_BUNDLE };
        UridMap urids;
        const LilvPlugin* plugin = nullptr;
    };

    struct PortCount
    {
        const char* kind;
        const char* direction;
        unsigned count;
    };

    // What a host connects: the stereo buses, the event ports JUCE uses for parameters and
    // the transport, the latency report, and the free-wheeling and enabled switches.
    const PortCount portCounts[] {
        { LILV_URI_AUDIO_PORT, LILV_URI_INPUT_PORT, 2 },
        { LILV_URI_AUDIO_PORT, LILV_URI_OUTPUT_PORT, 2 },
        { LV2_ATOM__AtomPort, LILV_URI_INPUT_PORT, 1 },
        { LV2_ATOM__AtomPort, LILV_URI_OUTPUT_PORT, 1 },
        { LILV_URI_CONTROL_PORT, LILV_URI_INPUT_PORT, 2 },
        { LILV_URI_CONTROL_PORT, LILV_URI_OUTPUT_PORT, 1 },
    };
}

TEST_F (Lv2PluginTest, DescribesVolsnapWithItsPortsUiStateAndOneProgram)
{
    EXPECT_TRUE (lilv_plugin_verify (plugin));
    EXPECT_EQ (Lv2World::takeText (lilv_plugin_get_name (plugin)), "Volsnap");
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, world.uri (LV2_STATE__interface)));

    for (const auto& expected : portCounts)
        EXPECT_EQ (lilv_plugin_get_num_ports_of_class (
                       plugin, world.uri (expected.kind), world.uri (expected.direction), nullptr),
                   expected.count)
            << expected.kind << " " << expected.direction;

    // The editor, as an X11 window inside the host's.
    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_TRUE (lilv_ui_is_a (ui, world.uri (LV2_UI__X11UI)));
    lilv_uis_free (uis);

    // The one program, as a preset under its name.
    auto* presets = lilv_plugin_get_related (plugin, world.uri (LV2_PRESETS__Preset));
    ASSERT_EQ (lilv_nodes_size (presets), 1u);
    const auto* preset = lilv_nodes_get (presets, lilv_nodes_begin (presets));
    EXPECT_EQ (Lv2World::takeText (lilv_world_get (world.get(), preset, world.uri (LILV_NS_RDFS "label"), nullptr)),
               "Default");
    lilv_nodes_free (presets);
}

TEST_F (Lv2PluginTest, PassesAudioBitIdenticalInBlocksOfEverySize)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    juce::Random random (channels);

    for (const auto blockSize : { 1u, 64u, 500u, 512u, maximumBlockSize, maximumBlockSize })
        playBlock (*instance, blockSize, random);
}

TEST_F (Lv2PluginTest, AllocatesNothingWhileRunning)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    juce::Random random (channels);

    // Blocks of the host's size after one of the largest it announced. (JUCE 7.0.5's LV2
    // wrapper reallocates its own buffer when a block is longer than the one before it.)
    constexpr int blocks = 16;
    constexpr std::uint32_t hostBlockSize = 512;

    // The process's first run makes the leak detector of the wrapper's atom frames (JUCE's
    // debug build only), whose destructor goes into the C library's exit list: that list
    // grows by a block whenever it is full, so whether the first run allocates depends on how
    // many statics came before. Once per process and not the plug-in's own (the processor's
    // first block is counted in AudioPath.ProcessBlockAllocatesNothing): left out.
    // (A block of the largest size, so that the next is no longer than the one before it.)
    juce::ignoreUnused (playBlock (*instance, maximumBlockSize, random));

    auto allocations = playBlock (*instance, maximumBlockSize, random);

    for (int block = 0; block < blocks; ++block)
        allocations += playBlock (*instance, hostBlockSize, random);

    EXPECT_EQ (allocations, 0u);
}

TEST_F (Lv2PluginTest, StateInterfaceCarriesTheSessionChunkBothWays)
{
    // Restored from what a host kept, saved by the instance, restored into a fresh one and
    // saved again: the same bytes, and every property of the bound session kept.
    auto first = instantiate();
    ASSERT_NE (first, nullptr);
    ASSERT_EQ (first->restoreState ({ stateProperty (StateChunk::fromXml (BoundSession::xml())) }), LV2_STATE_SUCCESS);
    const auto savedByFirst = first->saveState();
    first.reset();

    auto second = instantiate();
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (second->restoreState (savedByFirst), LV2_STATE_SUCCESS);

    const auto chunk = chunkIn (second->saveState());
    EXPECT_TRUE (chunk == chunkIn (savedByFirst));

    const auto text = StateChunk::xmlText (chunk);
    EXPECT_EQ (chunk.getSize(), static_cast<size_t> (StateChunk::headerSize) + text.getNumBytesAsUTF8() + 1);

    const auto saved = StateChunk::element (chunk);
    ASSERT_NE (saved, nullptr);
    BoundSession::expectKept (*saved);
}
