/*
 * Creates an LV2 plug-in through lilv, wires its ports to memory the object owns, then plays
 * blocks and moves state through the plug-in's C interface. The constructor builds the feature
 * list first, because the plug-in reads it while being instantiated, then connects the ports and
 * activates. If instantiation fails it stops there with instance and state null, and run,
 * saveState and restoreState must not be called. The state methods pass a vector of properties as
 * the opaque handle of the two callbacks below.
 */
#include "Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cstring>

namespace
{
    // Room for the events a plug-in sends back in one block (its description asks for
    // at least 8 KB plus a little per parameter).
    constexpr std::size_t sequenceBytes = 64 * 1024;

    // The class node belongs to the cache in Lv2World, so it is not freed here.
    bool portIs (const LilvPlugin& plugin, const LilvPort* port, Lv2World& classes, const char* uri)
    {
        return lilv_port_is_a (&plugin, port, classes.uri (uri));
    }

    // Called by the plug-in during saveState, with that method's vector as the handle. The bytes
    // are copied because the plug-in's pointer need not stay valid after the call.
    LV2_State_Status storeProperty (LV2_State_Handle handle,
                                    std::uint32_t key,
                                    const void* value,
                                    std::size_t size,
                                    std::uint32_t type,
                                    std::uint32_t flags)
    {
        const auto* bytes = static_cast<const char*> (value);
        static_cast<std::vector<Lv2Instance::Property>*> (handle)->push_back (
            { key, type, flags, std::vector<char> (bytes, bytes + size) });
        return LV2_STATE_SUCCESS;
    }

    // Returns a pointer into the caller's vector, so the properties must stay alive and unchanged
    // during the restore. The first entry with the key wins; for an unknown key the result is null
    // and the out parameters are left untouched.
    const void* retrieveProperty (
        LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        for (const auto& property : *static_cast<const std::vector<Lv2Instance::Property>*> (handle))
            if (property.key == key)
            {
                *size = property.value.size();
                *type = property.type;
                *flags = property.flags;
                return property.value.data();
            }

        return nullptr;
    }
}

// Mapping chunkType needs urids to be bound already, which holds because the header declares urids
// first.
Lv2Instance::Lv2Instance (
    Lv2World& world, const LilvPlugin& plugin, UridMap& uridMap, double sampleRate, std::uint32_t maximumBlockSize) :
    urids (uridMap),
    chunkType (urids.map (LV2_ATOM__Chunk)),
    blockLength (static_cast<std::int32_t> (maximumBlockSize)),
    boundedBlockLengthFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr }
{
    const auto intType = urids.map (LV2_ATOM__Int);
    // Each entry points at the member blockLength instead of holding the number, so the value
    // stays readable as long as the object lives. The zeroed entry ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.map (LV2_BUF_SIZE__minBlockLength),
          sizeof (blockLength),
          intType,
          &blockLength },
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.map (LV2_BUF_SIZE__maxBlockLength),
          sizeof (blockLength),
          intType,
          &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Taken only once options is complete: adding an entry later could move the array and leave
    // this pointer dangling. The null at the end of features closes that list in the same way.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    features = { urids.feature(), &optionsFeature, &boundedBlockLengthFeature, nullptr };

    instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());

    if (instance == nullptr)
        return;

    // Null when the plug-in lacks the interface. saveState and restoreState use the pointer
    // unchecked, so callers ask hasStateInterface first.
    state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    connectPorts (world, plugin, maximumBlockSize);
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance == nullptr)
        return;

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void Lv2Instance::connectPorts (Lv2World& classes, const LilvPlugin& plugin, std::uint32_t maximumBlockSize)
{
    const auto numPorts = lilv_plugin_get_num_ports (&plugin);
    // Indexed by port number and sized once, since the ports keep pointers into it; slots of other
    // port kinds stay unused.
    controls.assign (numPorts, 0.0f);
    // Elements of 64 bits give the 8-byte alignment atoms require: 65536 / 8 = 8192 elements.
    inputSequence.assign (sequenceBytes / sizeof (std::uint64_t), 0);
    outputSequence.assign (sequenceBytes / sizeof (std::uint64_t), 0);

    auto* in = reinterpret_cast<LV2_Atom_Sequence*> (inputSequence.data());
    in->atom.type = urids.map (LV2_ATOM__Sequence);
    // An atom's size leaves out its own header, so a sequence without events counts just its body
    // struct. Nothing changes this later, so every block starts with no input events.
    in->atom.size = sizeof (LV2_Atom_Sequence_Body);

    // Connected in two passes, so that no buffer moves after its address was handed out.
    for (std::uint32_t index = 0; index < numPorts; ++index)
        if (const auto* port = lilv_plugin_get_port_by_index (&plugin, index);
            portIs (plugin, port, classes, LILV_URI_AUDIO_PORT))
            (portIs (plugin, port, classes, LILV_URI_INPUT_PORT) ? inputs : outputs)
                .emplace_back (maximumBlockSize, 0.0f);

    // These advance in the same port order as the first pass, so the second audio input gets
    // inputs[1].
    std::size_t nextInput = 0, nextOutput = 0;

    for (std::uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (&plugin, index);
        const auto isInput = portIs (plugin, port, classes, LILV_URI_INPUT_PORT);
        void* buffer = nullptr;

        if (portIs (plugin, port, classes, LILV_URI_AUDIO_PORT))
            buffer = isInput ? inputs[nextInput++].data() : outputs[nextOutput++].data();
        else if (portIs (plugin, port, classes, LV2_ATOM__AtomPort))
            buffer = isInput ? inputSequence.data() : outputSequence.data();
        else if (portIs (plugin, port, classes, LILV_URI_CONTROL_PORT))
        {
            // Stays null for a port without a default, whose control then keeps 0.0. The node
            // belongs to the caller, and lilv accepts null when freeing it.
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (&plugin, port, &defaultValue, nullptr, nullptr);

            if (defaultValue != nullptr)
                controls[index] = lilv_node_as_float (defaultValue);

            lilv_node_free (defaultValue);
            buffer = &controls[index];
        }

        lilv_instance_connect_port (instance, index, buffer);
    }
}

void Lv2Instance::clearOutputSequence()
{
    // A host hands the plug-in an empty chunk as large as the buffer before every block.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outputSequence.data());
    out->atom.type = chunkType;
    // The size excludes the atom header: 65536 - 8 = 65528 bytes. It is reset for each block
    // because the plug-in overwrites it with the size of what it wrote.
    out->atom.size = static_cast<std::uint32_t> (sequenceBytes - sizeof (LV2_Atom));
}

void Lv2Instance::run (std::uint32_t frames)
{
    clearOutputSequence();
    lilv_instance_run (instance, frames);
}

std::vector<Lv2Instance::Property> Lv2Instance::saveState()
{
    std::vector<Property> properties;
    state->save (lilv_instance_get_handle (instance), storeProperty, &properties, LV2_STATE_IS_POD, nullptr);
    return properties;
}

LV2_State_Status Lv2Instance::restoreState (const std::vector<Property>& properties)
{
    // The C signature wants a plain void pointer; retrieveProperty casts it back to const and only
    // reads.
    auto* handle = const_cast<std::vector<Property>*> (&properties);
    return state->restore (lilv_instance_get_handle (instance), retrieveProperty, handle, LV2_STATE_IS_POD, nullptr);
}
