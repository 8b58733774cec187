#pragma once

#include "net/ApiResponse.h"
#include "sync/PendingSyncs.h"
#include "sync/ProcessorJob.h"
#include "sync/SharedWorkers.h"
#include "sync/UserSyncTarget.h"

/**
    Asks the service whom the login token belongs to, and hands the answer to its instance
    (UserSyncTarget), which derives the login state from it. An answer for a login that is
    no longer the current one changes nothing.

    The answer is shared with the other instances of the process that hold the same token
    (SharedFetch); each of them derives its own state from it.
*/
class UserSyncJob : public ProcessorJob
{
public:
    /** login: the instance's current login when the job is made; the job sends and
        publishes nothing once another one is current. sentAfter: the oldest request whose
        answer will do. pendingKey: the job's key in the instance's pending syncs. */
    UserSyncJob (const JobContext& context,
                 UserSyncTarget& target,
                 PendingSyncs& pendingSyncs,
                 const juce::String& name,
                 const juce::String& token,
                 juce::uint64 login,
                 SharedWorkers::UserAnswers::Clock::time_point sentAfter,
                 const juce::String& pendingKey);

    JobStatus runJob() override;

    /** What tells a waiting user sync apart from another: two with the same key give the same result. */
    static juce::String queueKey (const juce::String& name, const juce::String& token, juce::uint64 login);

private:
    UserSyncTarget& target;
    PendingSyncs& pendingSyncs;
    const juce::String token;
    const juce::uint64 login;
    const juce::String pendingKey;
    const std::shared_ptr<SharedWorkers::UserAnswers> answers;
    SharedWorkers::UserAnswers::Ask ask;
};
