#pragma once

#include <gtest/gtest.h>

#include "helpers/BackgroundWork.h"
#include "helpers/MessageLoop.h"
#include "helpers/ServiceFixture.h"
#include "helpers/TemporaryHome.h"
#include "plugin/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <atomic>
#include <memory>

/** A play head whose transport state a test switches. */
class SwitchablePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setIsRecording (recording);
        return info;
    }

    std::atomic<bool> playing { false }, recording { false };
};

/**
    A processor talking to the reference service, with settings of its own (a fresh HOME),
    and the means to let its background syncs run to the end.
*/
class ProcessorTest : public ServiceTest
{
protected:
    ProcessorTest() { home.path().getChildFile (".Volsnap").createDirectory(); }

    ~ProcessorTest() override
    {
        // Processors go before the service they talk to.
        processors.clear();
    }

    /** A new processor (instance) in this test's HOME. */
    VolsnapPluginAudioProcessor& makeProcessor()
    {
        processors.push_back (std::make_unique<VolsnapPluginAudioProcessor>());
        return *processors.back();
    }

    /** Waits until every queued sync of the processor has run and its posted changes of
        the state tree have arrived. */
    static void finishSyncs (VolsnapPluginAudioProcessor& processor)
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.syncPool.getNumJobs() == 0; }));
        drainMessages();
    }

    static nlohmann::json statusOf (VolsnapPluginAudioProcessor& processor, const std::string& field)
    {
        const juce::ScopedLock lock (processor.dataLock);
        return processor.sessionStatus["status"][field];
    }

    static void setStatus (VolsnapPluginAudioProcessor& processor, const std::string& field, nlohmann::json value)
    {
        const juce::ScopedLock lock (processor.dataLock);
        processor.sessionStatus["status"][field] = std::move (value);
    }

    static juce::var triggerOf (VolsnapPluginAudioProcessor& processor)
    {
        return processor.valueTreeState.state.getProperty (SessionProperties::trigger);
    }

    /** Logs the processor in as the demo user with that e-mail and lets its syncs run. */
    void logIn (VolsnapPluginAudioProcessor& processor, const std::string& email)
    {
        processor.loginWithToken (service().issueToken (email));
        finishSyncs (processor);
    }

    TemporaryHome home;
    std::vector<std::unique_ptr<VolsnapPluginAudioProcessor>> processors;
};
