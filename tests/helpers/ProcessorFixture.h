#pragma once

#include <gtest/gtest.h>

#include "helpers/BackgroundWork.h"
#include "helpers/MessageLoop.h"
#include "helpers/ServiceFixture.h"
#include "helpers/TemporaryHome.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <atomic>
#include <chrono>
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
    explicit ProcessorTest (ServiceFixture::Mode mode = {}) :
        ServiceTest (mode)
    {
        home.path().getChildFile (".Volsnap").createDirectory();
    }

    ~ProcessorTest() override
    {
        // Processors go before the service they talk to.
        processors.clear();
    }

    /** A new processor (instance) in this test's HOME, whose first sync of the stored login
        takes the process's answers up to that age (none stands for an instance opened a
        round or more after the last answers). */
    VolsnapPluginAudioProcessor& makeProcessor (FolderEventSource::Kind settingsSource = FolderEventSource::Kind::native,
                                                std::chrono::milliseconds openingAnswerAge = SyncScheduler::defaultOpeningAnswerAge)
    {
        processors.push_back (std::make_unique<VolsnapPluginAudioProcessor> (settingsSource, nullptr, openingAnswerAge));
        return *processors.back();
    }

    /** An opening age no answer of the process is young enough for. */
    static constexpr std::chrono::milliseconds noProcessAnswers { 0 };

    /** Processes one block with the play head, as a host does on its audio thread. */
    static void playBlock (VolsnapPluginAudioProcessor& processor, juce::AudioPlayHead* playHead)
    {
        constexpr int channels = 2, samples = 64;
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::MidiBuffer midi;
        processor.setPlayHead (playHead);
        processor.processBlock (buffer, midi);
    }

    /** Waits until the service has received that many requests to the method and path. */
    bool receivedRequests (const std::string& method, const std::string& path, size_t count = 1)
    {
        return pumpMessagesUntil ([&] { return service().requestsTo (method, path).size() >= count; });
    }

    /** A fault that holds the answer back long enough for a test to act while it is on its way. */
    static ReferenceService::Fault heldAnswer()
    {
        constexpr int holdMs = 1500;
        ReferenceService::Fault fault;
        fault.delayMs = holdMs;
        return fault;
    }

    /** Waits until every queued sync of the processor has run, every change of the login
        has reached the settings file, and their posted work has arrived. */
    static void finishSyncs (VolsnapPluginAudioProcessor& processor)
    {
        // What the syncs hand over may start another sync or a write, and a written login
        // starts its syncs.
        const auto busy = [&] { return processor.syncPool.getNumJobs() != 0 || processor.isWritingLogin(); };

        do
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! busy(); }));
            drainMessages();
        } while (busy());
    }

    /** Stores the token as a login does, and waits until it is in the file. */
    static void storeToken (VolsnapPluginAudioProcessor& processor, const juce::String& token)
    {
        processor.writeUserToken (token);
        finishSyncs (processor);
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

    /** Runs another Volsnap instance in a process of its own (tests/peer/SettingsPeer.cpp)
        with those arguments, keeping this process's message loop running so that its
        instances hear the peer's change; returns the peer's report ("logged=true" or "logged=false"). */
    static juce::String runSettingsPeer (const juce::StringArray& arguments)
    {
        juce::ChildProcess peer;
        juce::StringArray command { VOLSNAP_SETTINGS_PEER };
        command.addArray (arguments);
        EXPECT_TRUE (peer.start (command));

        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! peer.isRunning(); }));
        const auto output = peer.readAllProcessOutput();
        EXPECT_EQ (peer.getExitCode(), 0u) << output;

        // Its report is the last line; JUCE may print its banner before it.
        return juce::StringArray::fromLines (output.trim()).strings.getLast().trim();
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
