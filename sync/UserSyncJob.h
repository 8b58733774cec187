#pragma once

#include "net/ApiResponse.h"
#include "sync/ProcessorJob.h"

/**
    Asks the service whom the login token belongs to, and derives the login state from it.

    200 takes the user document and its identity, 400/401 (token rejected) log out on every
    instance, anything else (no answer included) falls back to the logged-out state with
    "internet" false.
*/
class UserSyncJob : public ProcessorJob
{
public:
    UserSyncJob (VolsnapPluginAudioProcessor& processor, const juce::String& name, const juce::String& token);

    JobStatus runJob() override;

    /** Writes the outcome of the current-user request into the processor. Caller holds dataLock. */
    static void publish (VolsnapPluginAudioProcessor& processor, const ApiResponse& answer);

private:
    static void takeUser (VolsnapPluginAudioProcessor& processor, const ApiResponse& answer);

    const juce::String token;
};
