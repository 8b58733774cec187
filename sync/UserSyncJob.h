#pragma once

#include "net/ApiResponse.h"
#include "plugin/SharedWorkers.h"
#include "sync/ProcessorJob.h"

/**
    Asks the service whom the login token belongs to, and derives the login state from it.

    200 takes the user document and its identity, 400/401 (token rejected) log out on every
    instance, anything else (no answer included) falls back to the logged-out state with
    "internet" false. An answer for a login that is no longer the current one changes nothing.

    The answer is shared with the other instances of the process that hold the same token
    (SharedFetch); each of them derives its own state from it.
*/
class UserSyncJob : public ProcessorJob
{
public:
    /** login: the processor's current login when the job is made; the job sends and
        publishes nothing once another one is current. sentAfter: the oldest request whose
        answer will do. pendingKey: the job's key in the processor's pendingSyncs. */
    UserSyncJob (VolsnapPluginAudioProcessor& processor,
                 const juce::String& name,
                 const juce::String& token,
                 juce::uint64 login,
                 SharedWorkers::UserAnswers::Clock::time_point sentAfter,
                 const juce::String& pendingKey);

    JobStatus runJob() override;

    /** What tells a waiting user sync apart from another: two with the same key give the same result. */
    static juce::String queueKey (const juce::String& name, const juce::String& token, juce::uint64 login);

    /** The key under which instances share the answer of the token's request to that address. */
    static juce::String sharingKey (const juce::String& address, const juce::String& token);

    /** Writes the outcome of the current-user request into the processor. Caller holds dataLock. */
    static void publish (VolsnapPluginAudioProcessor& processor, const ApiResponse& answer);

private:
    static void takeUser (VolsnapPluginAudioProcessor& processor, const ApiResponse& answer);

    const juce::String token;
    const juce::uint64 login;
    const juce::String pendingKey;
    const std::shared_ptr<SharedWorkers::UserAnswers> answers;
    const SharedWorkers::UserAnswers::Ask ask;
};
