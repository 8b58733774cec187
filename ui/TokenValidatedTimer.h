#pragma once

#include <juce_events/juce_events.h>

#include "net/ApiRequest.h"

class AccountSession;
class LoginSettings;
class RequestRunner;
class SyncScheduler;

/**
    Asks the service, at every tick, whether the login code of the account's stored
    code answer (qrLoginResponse) has been confirmed, and logs in with the token the
    service then hands out.

    The login popup starts it whenever it has shown a new code and stops it when it is
    closed. It also stops on the first successful answer (whether or not that answer
    carried a login), once the service says the code is expired or unknown, once the
    code's lifetime is over, and when a login reaches this machine from anywhere else.

    Each poll runs in the background on the instance's request pool, one at a time; the
    tick itself never waits for the network.
*/
class TokenValidatedTimer : public juce::Timer
{
public:
    /** How often the service is asked. */
    static constexpr int pollIntervalMs = 2500;

    /** How long a code stays valid when its answer does not say: the service's codes live 10 minutes. */
    static constexpr int defaultCodeLifetimeSeconds = 600;

    /** The name of the poll's request job. */
    static constexpr const char* jobName = "Login poll";

    TokenValidatedTimer (AccountSession&, LoginSettings&, RequestRunner&, SyncScheduler&);
    ~TokenValidatedTimer() override;

    /** Polls for the stored code until it is confirmed or can no longer be. */
    void startPolling (juce::RelativeTime codeLifetime);

    /** Stops polling; the answer of a poll in flight is ignored. */
    void stopPolling();

    bool isPolling() const { return isTimerRunning(); }

    /** One poll: sends the request unless one is still waiting for its answer. */
    void timerCallback() override;

private:
    /** Message thread: the answer to a poll for that code. */
    void applyAnswer (const ApiResponse& answer, const std::string& code);

    /** Whether the account's stored answer still carries that code. */
    bool isStoredCode (const std::string& code) const;

    AccountSession& account;
    LoginSettings& login;
    RequestRunner& requests;
    SyncScheduler& scheduler;
    ApiRequest requestTemplate;

    /** When the polled code is no longer valid; unset polls without an end. */
    std::optional<juce::Time> codeExpiry;

    /** The machine's login when polling started: another one means someone logged in. */
    juce::String tokenWhenStarted;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TokenValidatedTimer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TokenValidatedTimer)
};
