#include <gtest/gtest.h>

#include "HostedVolsnap.h"
#include "helpers/StateChunk.h"

namespace
{
    // JUCE's host keeps a VST3 plug-in's state as XML holding the component's own stream.
    const char* const hostStateTag = "VST3PluginState";
    const char* const componentStateTag = "IComponent";

    juce::MemoryBlock hostStateWithComponentState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state (hostStateTag);
        state.createNewChildElement (componentStateTag)->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        return hostState;
    }

    juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock componentState;

        if (auto state = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
            if (auto* component = state->getChildByName (componentStateTag))
                componentState.fromBase64Encoding (component->getAllSubText());

        return componentState;
    }

    juce::MemoryBlock saveThroughHost (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        return hostState;
    }

    void loadThroughHost (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState)
    {
        instance.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    }

    /** A session with a bound track, the three archives and every scalar property, as saved. */
    juce::String boundSession()
    {
        juce::XmlElement session ("savedParams");
        session.setAttribute ("selectedProjectId", "p-1");
        session.setAttribute ("selectedProjectTitle", "Album & Co");
        session.setAttribute ("selectedVersionId", "v-2");
        session.setAttribute ("selectedVersionTitle", "Mix 2");
        session.setAttribute ("selectedTrackId", "t-3");
        session.setAttribute ("selectedTrackTitle", juce::CharPointer_UTF8 ("Lead Vocals \xc3\xa9"));
        session.setAttribute ("userAccountId", "acc-4");
        session.setAttribute ("userId", "u-5");
        session.setAttribute ("userEmail", "singer@example.com");
        session.setAttribute ("imageIndex", "3");
        session.setAttribute ("width", "900");
        session.setAttribute ("height", "700");

        for (const auto* archive : { "pictures", "positions", "descriptions" })
        {
            constexpr size_t archiveSize = 100;
            juce::MemoryBlock bytes (archiveSize);
            juce::Random random (juce::String (archive).hashCode());
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            session.setAttribute (juce::String ("base64:") + archive, bytes.toBase64Encoding());
        }

        return session.toString (juce::XmlElement::TextFormat().singleLine());
    }
}

TEST (HostedPluginState, FreshInstanceRestoresEveryPropertyOfAnotherInstancesState)
{
    auto first = HostedVolsnap::create();
    ASSERT_NE (first, nullptr);
    loadThroughHost (*first, hostStateWithComponentState (StateChunk::fromXml (boundSession())));

    const auto savedByFirst = saveThroughHost (*first);
    first.reset();

    auto second = HostedVolsnap::create();
    ASSERT_NE (second, nullptr);
    loadThroughHost (*second, savedByFirst);

    const auto saved = StateChunk::element (componentStateIn (saveThroughHost (*second)));
    const auto original = juce::parseXML (boundSession());
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (saved->getTagName(), "savedParams");

    for (int index = 0; index < original->getNumAttributes(); ++index)
    {
        const auto name = original->getAttributeName (index);
        EXPECT_EQ (saved->getStringAttribute (name, "absent"), original->getAttributeValue (index)) << name;
    }

    EXPECT_EQ (saved->getStringAttribute ("pluginVersion"), "1");
    EXPECT_EQ (saved->getNumAttributes(), original->getNumAttributes() + 1);
}

TEST (HostedPluginState, FreshInstanceSavesABlankBindingAndTheLayoutVersion)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);

    const auto componentState = componentStateIn (saveThroughHost (*instance));
    const auto saved = StateChunk::element (componentState);
    ASSERT_NE (saved, nullptr);

    EXPECT_EQ (StateChunk::xmlText (componentState),
               R"(<?xml version="1.0" encoding="UTF-8"?> <savedParams userAccountId="" userId="" userEmail="")"
               R"( selectedProjectId="" selectedProjectTitle="" selectedVersionId="" selectedVersionTitle="")"
               R"( selectedTrackTitle="" imageIndex="0" pluginVersion="1"/>)");
}

TEST (HostedPluginState, BrokenComponentStateKeepsTheCurrentSession)
{
    auto instance = HostedVolsnap::create();
    ASSERT_NE (instance, nullptr);
    loadThroughHost (*instance, hostStateWithComponentState (StateChunk::fromXml (boundSession())));

    loadThroughHost (*instance, hostStateWithComponentState (StateChunk::fromXml ("<savedParams broken=\"")));

    const auto saved = StateChunk::element (componentStateIn (saveThroughHost (*instance)));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("selectedTrackId"), "t-3");
}
