#pragma once

#include "Lv2World.h"
#include "UridMap.h"

#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <vector>

/**
    One instance of an LV2 plug-in, created through lilv with the features a real host
    offers (urid:map, options with the block length, bounded block length) and with every
    port connected to buffers of its own: audio ports to one buffer per channel, atom ports
    to event sequences, control ports to their default values.

    run() touches nothing but the plug-in, so what it allocates is what the plug-in does.
*/
class Lv2Instance
{
public:
    /** One property as the plug-in stores it through the LV2 state interface. */
    struct Property
    {
        LV2_URID key = 0;
        LV2_URID type = 0;
        std::uint32_t flags = 0;
        std::vector<char> value;
    };

    /** world: the one that found the plug-in; it must outlive the instance. */
    Lv2Instance (
        Lv2World& world, const LilvPlugin& plugin, UridMap& uridMap, double sampleRate, std::uint32_t maximumBlockSize);
    ~Lv2Instance();

    /** Whether lilv could instantiate the plug-in. */
    bool isLoaded() const { return instance != nullptr; }

    std::size_t numInputs() const { return inputs.size(); }
    std::size_t numOutputs() const { return outputs.size(); }
    float* input (std::size_t channel) { return inputs[channel].data(); }
    const float* output (std::size_t channel) const { return outputs[channel].data(); }

    /** Processes one block of up to the maximum size; allocates nothing of its own. */
    void run (std::uint32_t frames);

    /** Whether the plug-in offers the state interface. */
    bool hasStateInterface() const { return state != nullptr; }

    /** What the plug-in stores through its state interface. */
    std::vector<Property> saveState();

    /** Hands the properties back through the state interface. */
    LV2_State_Status restoreState (const std::vector<Property>& properties);

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

private:
    void connectPorts (Lv2World& world, const LilvPlugin& plugin, std::uint32_t maximumBlockSize);
    void clearOutputSequence();

    UridMap& urids;
    const LV2_URID chunkType;
    std::int32_t blockLength;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature;
    LV2_Feature boundedBlockLengthFeature;
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float> controls;
    std::vector<std::uint64_t> inputSequence, outputSequence;

    LilvInstance* instance = nullptr;
    const LV2_State_Interface* state = nullptr;
};
