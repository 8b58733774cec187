#pragma once

#include <juce_core/juce_core.h>

#include "model/LoginFileValues.h"
#include "sync/ProcessorGate.h"

#include <deque>
#include <memory>
#include <optional>

/**
    One change of the machine's login that an instance asked for and the LoginWriter makes
    in the settings file (and the secret store) in the background.

    Changes of one file are made in the order they were asked for; a newer one replaces an
    older one still waiting when doing both would leave the same as the newer one alone
    (addTo): a login replaces everything before it, as it overwrites whatever was stored; a
    logout replaces the logouts before it and the logins it ends. So a login and a logout
    asked for while another process holds the settings lock leave just the logout.
*/
struct LoginChange
{
    /** Whom the writer tells of the outcome (LoginSettings). */
    struct Requester
    {
        virtual ~Requester() = default;

        /** The change was made (or found needless) and the file now holds `values`, which are
            all of `file` when it was written. Writer thread, inside the requester's gate (no
            other lock held). */
        virtual void changeWritten (const LoginChange& change, const juce::StringPairArray& file, const LoginFileValues& values) = 0;
    };

    enum class Kind
    {
        login,        ///< stores `token`, in place of whatever is stored
        logout,       ///< removes the stored login when it is one of those it ends
        moveIntoStore ///< puts the file's plain `token` into the secret store, if it is still there
    };

    Kind kind = Kind::login;
    juce::String token;

    /** A logout: the tokens of the logins it ends, and the file's values the instance knew
        them by (a store that does not answer cannot tell a kept value's token). A login
        another instance stored meanwhile is none of them, and stays. */
    juce::StringArray endedTokens;
    std::vector<LoginFileValues> endedValues;

    /** A logout that replaced a login of its own asking: whatever is stored goes. */
    bool endsAnyLogin = false;

    /** Tells the requester's changes apart; grows with each. */
    juce::uint64 serial = 0;

    Requester* requester = nullptr;
    std::shared_ptr<ProcessorGate> requesterGate;

    /** The token stored once this change is made: a login's token, empty for a logout (what
        the instance that asked sees; a login another instance stored meanwhile stays, and is
        read once the writer is done); nothing for a change that leaves the token as it is. */
    std::optional<juce::String> tokenAfter() const;

    /** Whether a logout ends a login whose file holds these values and stands for that token. */
    bool ends (const LoginFileValues& values, const juce::String& storedToken) const;

    /** Queues the change behind those waiting, dropping the ones it replaces. */
    void addTo (std::deque<LoginChange>& waiting) &&;
};
