/*
 * Checks how a hosted plug-in's session survives a save and a load. Each test creates an instance
 * through the host, saves its state as a host block, takes the component's part out of that block
 * and parses it into XML to look at. Two of the tests first load a session from BoundSession.
 */
#include <gtest/gtest.h>

#include "BoundSession.h"
#include "HostState.h"
#include "HostedVolsnap.h"
#include "helpers/StateChunk.h"

TEST (HostedPluginState, FreshInstanceRestoresEveryPropertyOfAnotherInstancesState)
{
    auto first = HostedVolsnap::create();
    ASSERT_NE (first, nullptr);
    HostState::load (*first, HostState::withComponentState (StateChunk::fromXml (BoundSession::xml())));

    const auto savedByFirst = HostState::save (*first);
    // Releasing the first instance before creating the second leaves the saved block as what the
    // test passes between them.
    first.reset();

    auto second = HostedVolsnap::create();
    ASSERT_NE (second, nullptr);
    HostState::load (*second, savedByFirst);

    const auto saved = StateChunk::element (HostState::componentStateIn (HostState::save (*second)));
    ASSERT_NE (saved, nullptr);
    BoundSession::expectKept (*saved);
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
    HostState::load (*instance, HostState::withComponentState (StateChunk::fromXml (BoundSession::xml())));

    HostState::load (*instance, HostState::withComponentState (StateChunk::fromXml ("<savedParams broken=\"")));

    const auto saved = StateChunk::element (HostState::componentStateIn (HostState::save (*instance)));
    ASSERT_NE (saved, nullptr);
    // A missing attribute reads as an empty string, so a session cleared by the unparsable text
    // above would fail here as well.
    EXPECT_EQ (saved->getStringAttribute ("selectedTrackId"), "t-3");
}
