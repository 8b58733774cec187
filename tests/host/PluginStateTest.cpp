#include <gtest/gtest.h>

#include "HostState.h"
#include "HostedVolsnap.h"
#include "helpers/StateChunk.h"

namespace
{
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
    HostState::load (*first, HostState::withComponentState (StateChunk::fromXml (boundSession())));

    const auto savedByFirst = HostState::save (*first);
    first.reset();

    auto second = HostedVolsnap::create();
    ASSERT_NE (second, nullptr);
    HostState::load (*second, savedByFirst);

    const auto saved = StateChunk::element (HostState::componentStateIn (HostState::save (*second)));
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

    const auto componentState = HostState::componentStateIn (HostState::save (*instance));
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
    HostState::load (*instance, HostState::withComponentState (StateChunk::fromXml (boundSession())));

    HostState::load (*instance, HostState::withComponentState (StateChunk::fromXml ("<savedParams broken=\"")));

    const auto saved = StateChunk::element (HostState::componentStateIn (HostState::save (*instance)));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("selectedTrackId"), "t-3");
}
