/*
 * Runs one user sync: the target builds the request for its login, the shared answers supply the
 * "/me" answer, from this job's own exchange if need be, and the target derives its state from it.
 * Both calls into the target go through whileReachable; the exchange runs outside it, so a slow
 * service does not hold that gate.
 */
#include "sync/UserSyncJob.h"

#include "net/ServiceUrls.h"

#include <optional>

namespace
{
    /** An answer only its own instance may take (the latest request is only that late) is
        kept apart, so that nobody else takes it either. */
    juce::String answerKey (const juce::String& authorization, juce::uint64 instance, SharedWorkers::UserAnswers::Clock::time_point sentAfter)
    {
        auto key = ProcessAnswers::keyFor (apiUrl ("/me"), authorization);

        // For instance 7 the key gets " 7" at its end, which no other instance's key can match.
        if (sentAfter == SharedWorkers::UserAnswers::Clock::time_point::max())
            key << " " << juce::String (instance);

        return key;
    }
}

UserSyncJob::UserSyncJob (const JobContext& context,
                          UserSyncTarget& targetToUse,
                          PendingSyncs& pendingSyncsToUse,
                          const juce::String& name,
                          const juce::String& tokenToUse,
                          juce::uint64 loginToUse,
                          SharedWorkers::UserAnswers::Clock::time_point sentAfter,
                          const juce::String& pendingKeyToUse) :
    ProcessorJob (name, context),
    target (targetToUse),
    pendingSyncs (pendingSyncsToUse),
    token (tokenToUse),
    login (loginToUse),
    pendingKey (pendingKeyToUse),
    answers (context.shared.userAnswers),
    ask { {}, context.instanceId, sentAfter }
{
}

juce::String UserSyncJob::queueKey (const juce::String& name, const juce::String& token, juce::uint64 login)
{
    // Name "user", login 3 and token "abc" give "user 3 abc"; a new login with the same token
    // therefore gets another key.
    return name + " " + juce::String (login) + " " + token;
}

juce::ThreadPoolJob::JobStatus UserSyncJob::runJob()
{
    std::optional<ApiRequest> request;

    whileReachable ([&] {
        pendingSyncs.started (pendingKey);

        if (token.isNotEmpty())
            request = target.userRequestFor (token, login);
    });

    // Still empty when there is no token or the target no longer has this login as its current
    // one; nothing is sent then.
    if (! request.has_value())
        return jobHasFinished;

    // Set only now because the key is built from the header that the target put into the request.
    ask.key = answerKey (request->headers["Authorization"], ask.asker, ask.sentAfter);

    const auto answer = answers->get (
        ask,
        [&]() -> std::shared_ptr<const SharedUserAnswer> {
            const auto response = request->get (apiUrl ("/me")).execute (&cancellation);

            // An exchange aborted because this instance goes away says nothing about the login.
            return shouldExit() ? nullptr : std::make_shared<const SharedUserAnswer> (SharedUserAnswer::of (response));
        },
        [this] { return shouldExit(); });

    if (answer == nullptr)
        return jobHasFinished;

    const auto response = answer->response();
    // The login is passed again because it may have changed during the exchange; the target then
    // ignores the answer.
    whileReachable ([&] { target.publishUserAnswer (response, login); });
    return jobHasFinished;
}
