/*
 * Polls the service for the confirmation of a login code. Each tick first checks the reasons to
 * stop, then copies the code and its request id out of the account's stored answer and hands the
 * request to the request runner as a background job. The job's completion brings the response to
 * applyAnswer, which ends the polling or leaves the timer running so that a later tick asks again.
 * The stored answer is read afresh at each tick, so a replaced code is picked up without a
 * restart.
 */
#include "ui/TokenValidatedTimer.h"

#include "net/ServiceUrls.h"
#include "model/AccountSession.h"
#include "model/LoginSettings.h"
#include "model/SyncScheduler.h"
#include "sync/RequestRunner.h"
#include "sync/JsonMembers.h"
#include "sync/LoginPollAnswer.h"

TokenValidatedTimer::TokenValidatedTimer (AccountSession& accountToUse, LoginSettings& loginToUse, RequestRunner& requestsToUse, SyncScheduler& schedulerToUse) :
    account (accountToUse),
    login (loginToUse),
    requests (requestsToUse),
    scheduler (schedulerToUse),
    tokenWhenStarted (loginToUse.readToken())
{
    requestTemplate.header ("Content-Type", "application/json");
}

TokenValidatedTimer::~TokenValidatedTimer()
{
    stopPolling();
}

void TokenValidatedTimer::startPolling (juce::RelativeTime codeLifetime)
{
    // Calling this while polling already runs renews the expiry and the login baseline and
    // restarts the interval, so the next tick comes a full 2500 ms later.
    codeExpiry = juce::Time::getCurrentTime() + codeLifetime;
    tokenWhenStarted = login.readToken();
    startTimer (pollIntervalMs);
}

void TokenValidatedTimer::stopPolling()
{
    stopTimer();
    requests.cancel (jobName);
}

bool TokenValidatedTimer::isStoredCode (const std::string& code) const
{
    // The copy needs a name: stored is used as a reference into it.
    const auto answer = account.copyQrLoginResponse();
    const auto& stored = JsonMembers::read (answer, "token");
    return stored.is_string() && stored.get<std::string>() == code;
}

void TokenValidatedTimer::timerCallback()
{
    // With a lifetime of 600 s, the first tick at or after that mark stops without sending another
    // request.
    if (codeExpiry.has_value() && juce::Time::getCurrentTime() >= *codeExpiry)
    {
        stopPolling();
        return;
    }

    // Logged in meanwhile, through another instance or another code: nothing left to wait for.
    if (const auto token = login.readToken(); token.isNotEmpty() && token != tokenWhenStarted)
    {
        stopPolling();
        account.setLoginPopupShown (false);
        return;
    }

    // One poll at a time: a slow service gets no second request while it works on the first.
    if (requests.isPending (jobName))
        return;

    std::string code, requestId;

    {
        const auto answer = account.copyQrLoginResponse();
        const auto& codeValue = JsonMembers::read (answer, "token");
        const auto& requestIdValue = JsonMembers::read (answer, "request_id");

        if (! codeValue.is_string() || ! requestIdValue.is_string())
            return;

        // Copied into strings of their own, because the answer they are read from ends with this
        // block.
        code = codeValue.get<std::string>();
        requestId = requestIdValue.get<std::string>();
    }

    if (code.empty())
        return;

    auto request = requestTemplate.post (serviceUrl ("/qrtoken/validated"))
                       .field ("request_id", juce::String::fromUTF8 (requestId.c_str()))
                       .field ("token", juce::String::fromUTF8 (code.c_str()));

    // The completion may run after this object is gone, hence the weak reference. The code travels
    // along so that applyAnswer can tell whether the response still concerns the stored one.
    requests.run (jobName,
                  [request, code, timer = juce::WeakReference<TokenValidatedTimer> (this)] (
                      RequestCancellation& cancellation) mutable -> RequestJob::Completion {
                      const auto answer = request.execute (&cancellation);

                      return [timer, answer, code] {
                          if (auto* alive = timer.get())
                              alive->applyAnswer (answer, code);
                      };
                  });
}

void TokenValidatedTimer::applyAnswer (const ApiResponse& answer, const std::string& code)
{
    // Stopped meanwhile (the popup was closed), or a newer code has replaced this one.
    if (! isTimerRunning() || ! isStoredCode (code))
        return;

    if (LoginPollAnswer::codeIsDead (answer))
    {
        stopPolling();
        return;
    }

    // Any other failure changes nothing: the timer keeps running and a later tick asks again.
    if (! answer.isOkOrCreated())
        return;

    // A success ends the polling whatever the body says: the code is used up either way.
    stopPolling();

    if (const auto token = LoginPollAnswer::token (answer))
        scheduler.loginWithToken (*token);
}
