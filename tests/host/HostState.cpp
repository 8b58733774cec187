/*
 * Converts between a component's raw stream and the binary XML state JUCE's host exchanges with an
 * instance. A test can wrap a stream of its own and load it, or save an instance and unwrap the
 * result.
 */
#include "HostState.h"

namespace
{
    const char* const hostStateTag = "VST3PluginState";
    const char* const componentStateTag = "IComponent";
}

namespace HostState
{
    juce::MemoryBlock withComponentState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state (hostStateTag);
        // This is JUCE's own base64 form, which starts with the byte count, so it has to be read
        // back with fromBase64Encoding.
        state.createNewChildElement (componentStateTag)->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        return hostState;
    }

    juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock componentState;

        const auto size = static_cast<int> (hostState.getSize());

        // Data that does not parse, or XML without the component's child, leaves the block empty
        // and reports no failure.
        if (auto state = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), size))
            if (auto* component = state->getChildByName (componentStateTag))
                componentState.fromBase64Encoding (component->getAllSubText());

        return componentState;
    }

    juce::MemoryBlock save (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        return hostState;
    }

    void load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState)
    {
        instance.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    }
}
