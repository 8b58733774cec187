#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include "model/ChangeSignal.h"
#include "model/LoginSettings.h"
#include "model/SessionBinding.h"
#include "net/ApiRequest.h"
#include "sync/UserSyncTarget.h"

/**
    Who is logged in, as this instance knows it: the status document (the flags the editor
    shows), the user document, the login popup's answer and the request template that
    carries the bearer header. The user sync publishes here.

    Each instance has its own: its "another user" flag depends on its own binding, and its
    login generation is its own (LoginSettings).

    Threads and lock: the sync thread publishes, the message thread reads and writes; every
    member is guarded by the instance's data lock (the data members are public for the
    editor and the tests, who take the lock themselves). Nothing here waits while holding it.
*/
class AccountSession : public UserSyncTarget
{
public:
    /** Hears of a change of user; called under the data lock, on the thread that made it. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The logged-out state was taken: whatever belonged to the user goes. */
        virtual void userReset() = 0;
    };

    AccountSession (juce::CriticalSection& dataLock, LoginSettings& login, SessionBinding& binding, ChangeSignal& changes);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Falls back to the logged-out state in memory. Any thread. */
    void resetUser();

    /** Forgets this instance's login on this machine (a newer one another instance stored
        stays: LoginSettings::endLogin) and resets the status at once; the settings file
        follows in the background. Any thread; it waits for nothing. */
    void logout();

    /** The login changed (a login, a logout, another instance's login or logout): the one
        this instance held has ended, and the process forgets its answers, so that nothing of
        it is handed to an instance opened after it. LoginSettings's change callback, called
        under the data lock. */
    void loginChanged();

    /** Shows or hides the login popup. Any thread. */
    void setLoginPopupShown (bool shown);

    /** Whether the binding cannot be changed: not logged in, another user's track, or the
        bound project, version or track not found. Any thread. */
    bool isReadOnly() const;

    /** Whether a user is logged in and the binding is not another user's: what a projects
        sync or a new track needs. Any thread. */
    bool isLoggedIn() const;
    bool isAnotherUsersTrack() const;

    /** Copies, taken under the data lock, for the editor's components. Any thread. */
    nlohmann::json copyStatusFlags() const;
    nlohmann::json copyUserData() const;
    nlohmann::json copyQrLoginResponse() const;

    /** Keeps the login popup's answer (its code and request id), for the poll that follows. Any thread. */
    void setQrLoginResponse (nlohmann::json answer);

    /** A copy of the request template, taken under the data lock. Any thread. */
    ApiRequest copyRequestTemplate() const;

    /** Sets the template's "Authorization" header. Any thread. */
    void setAuthorization (const juce::String& value);

    // UserSyncTarget
    std::optional<ApiRequest> userRequestFor (const juce::String& token, juce::uint64 login) override;
    void publishUserAnswer (const ApiResponse& answer, juce::uint64 login) override;

    /** The fixed text that the status document starts from. */
    static const char* const statusTemplate;

    // Guarded by the data lock.
    nlohmann::json status;
    nlohmann::json userData;
    nlohmann::json qrLoginResponse;
    ApiRequest requestTemplate;

private:
    void takeUser (const ApiResponse& answer);

    bool statusFlag (const char* name) const;

    juce::CriticalSection& dataLock;
    LoginSettings& login;
    SessionBinding& binding;
    ChangeSignal& changes;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (AccountSession)
};
