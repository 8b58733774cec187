#include "model/AccountSession.h"

#include "net/JsonText.h"
#include "sync/JsonMembers.h"
#include "sync/ProcessAnswers.h"

namespace
{
    constexpr int statusOk = 200;
    constexpr int statusBadRequest = 400;
    constexpr int statusUnauthorized = 401;

    /** A user document we can work with: an object whose "user", if present, is an object. */
    bool hasUsableShape (const nlohmann::json& document)
    {
        if (! document.is_object())
            return false;

        const auto& user = JsonMembers::read (document, "user");
        return user.is_null() || user.is_object();
    }
}

const char* const AccountSession::statusTemplate = R"({
    "status": {
        "internet": true,
        "logged": false,
        "userAccountId": null,
        "userId": null,
        "userEmail": null,
        "fromAnotherUser": false,
        "selectedProjectNotFound": false,
        "selectedVersionNotFound": false,
        "selectedTrackNotFound": false,
        "showLoginPopup": false
    }
})";

AccountSession::AccountSession (juce::CriticalSection& lock, LoginSettings& loginToUse, SessionBinding& bindingToUse, ChangeSignal& changesToUse) :
    status (nlohmann::json::parse (statusTemplate)),
    dataLock (lock),
    login (loginToUse),
    binding (bindingToUse),
    changes (changesToUse)
{
    requestTemplate.header ("Content-Type", "application/json");
}

void AccountSession::resetUser()
{
    {
        const juce::ScopedLock lock (dataLock);
        userData = nlohmann::json::object();
        listeners.call ([] (Listener& listener) { listener.userReset(); });

        auto& flags = status["status"];
        flags["logged"] = false;
        flags["fromAnotherUser"] = false;
        flags["userAccountId"] = nullptr;
        flags["userId"] = nullptr;
        flags["userEmail"] = nullptr;

        // Nobody is logged in now: the next user sync sets the header again for its token.
        requestTemplate.header ("Authorization", {});
    }

    changes.announce();
}

void AccountSession::logout()
{
    // The login ends before anything is reset: a sync still answering for it then finds it
    // gone and publishes nothing, instead of logging this instance in again. The file
    // follows in the background (LoginSettings::endLogin).
    login.endLogin();
    binding.clearIfNoTrack();
    resetUser();
}

void AccountSession::loginChanged()
{
    const juce::ScopedLock lock (dataLock);
    const auto authorization = requestTemplate.headers["Authorization"];

    if (authorization.isNotEmpty())
        ProcessAnswers::ofProcess().forgetLogin (authorization);

    // The next user sync sets the header again for its token.
    requestTemplate.header ("Authorization", {});
}

void AccountSession::setLoginPopupShown (bool shown)
{
    {
        const juce::ScopedLock lock (dataLock);
        status["status"]["showLoginPopup"] = shown;
    }

    changes.announce();
}

bool AccountSession::statusFlag (const char* name) const
{
    const juce::ScopedLock lock (dataLock);
    return JsonMembers::isTrue (JsonMembers::read (status, "status"), name);
}

bool AccountSession::isLoggedIn() const { return statusFlag ("logged"); }

bool AccountSession::isAnotherUsersTrack() const { return statusFlag ("fromAnotherUser"); }

bool AccountSession::isReadOnly() const
{
    const juce::ScopedLock lock (dataLock);

    return ! statusFlag ("logged") || statusFlag ("fromAnotherUser") || statusFlag ("selectedProjectNotFound")
           || statusFlag ("selectedVersionNotFound") || statusFlag ("selectedTrackNotFound");
}

nlohmann::json AccountSession::copyStatusFlags() const
{
    const juce::ScopedLock lock (dataLock);
    return JsonMembers::read (status, "status");
}

nlohmann::json AccountSession::copyUserData() const
{
    const juce::ScopedLock lock (dataLock);
    return userData;
}

nlohmann::json AccountSession::copyQrLoginResponse() const
{
    const juce::ScopedLock lock (dataLock);
    return qrLoginResponse;
}

void AccountSession::setQrLoginResponse (nlohmann::json answer)
{
    const juce::ScopedLock lock (dataLock);
    qrLoginResponse = std::move (answer);
}

ApiRequest AccountSession::copyRequestTemplate() const
{
    const juce::ScopedLock lock (dataLock);
    return requestTemplate;
}

void AccountSession::setAuthorization (const juce::String& value)
{
    const juce::ScopedLock lock (dataLock);
    requestTemplate.header ("Authorization", value);
}

std::optional<ApiRequest> AccountSession::userRequestFor (const juce::String& token, juce::uint64 madeForLogin)
{
    const juce::ScopedLock lock (dataLock);

    if (login.currentLogin() != madeForLogin)
        return std::nullopt;

    setAuthorization ("Bearer " + token);
    return requestTemplate;
}

void AccountSession::publishUserAnswer (const ApiResponse& answer, juce::uint64 madeForLogin)
{
    const bool refused = answer.status == statusBadRequest || answer.status == statusUnauthorized;

    {
        const juce::ScopedLock lock (dataLock);

        if (login.currentLogin() != madeForLogin)
            return;

        auto& flags = status["status"];

        if (answer.status != 0)
            flags["internet"] = true;

        if (answer.status == statusOk)
        {
            takeUser (answer);
        }
        else if (refused)
        {
            // Another instance may have stored a newer login that this one has not heard of
            // yet: the rejection of the old token must not wipe it (logout leaves it).
            logout();
            setAuthorization ({});
        }
        else
        {
            flags["internet"] = false;
            resetUser();
        }
    }

    changes.announce();
}

void AccountSession::takeUser (const ApiResponse& answer)
{
    auto document = JsonText::parse (answer.bodyAsString);

    // A body we cannot read, or one of another shape, says no more about the login than
    // no answer at all; only "internet" stays true, as the service did answer.
    if (document.is_discarded() || ! hasUsableShape (document))
    {
        resetUser();
        return;
    }

    auto& flags = status["status"];
    const auto& user = JsonMembers::read (document, "user");
    const auto& id = JsonMembers::read (user, "id");
    const auto& email = JsonMembers::read (user, "email");

    if (id.is_string() && email.is_string())
    {
        flags["userAccountId"] = JsonMembers::read (user, "account_id");
        flags["userId"] = id;
        flags["userEmail"] = email;

        // Compared as JSON values: a number never equals the text stored in the session.
        const auto boundAccount = binding.boundSelection().userAccountId;
        flags["fromAnotherUser"] = boundAccount.isNotEmpty() && flags["userAccountId"] != nlohmann::json (boundAccount.toStdString());
    }

    userData = std::move (document);
    flags["logged"] = true;
}
