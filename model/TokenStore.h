#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/**
    The platform's store of secrets, where the login token is kept instead of in the settings
    file whenever a store answers: backups, synced home folders and other programs of the user
    then find no token in the file.

    What the settings file holds in the token's place comes from keep():
    - Windows: the token protected with DPAPI for the current user (CryptProtectData, with
      an entropy and a description naming Volsnap), as Base64 after "dpapi:". Only the same
      user on the same machine can unprotect it; the file still changes with every login and
      logout, which is what the other instances' settings watchers hear.
    - Linux: the token goes into the Secret Service (libsecret; gnome-keyring, KWallet and
      KeePassXC answer on the session bus), under the settings file's path and a random
      login marker; the file holds "secret-service:" and that marker. The marker is new with
      every login, so the file changes with every login and logout just as before.
    - Elsewhere, and on Linux without a session bus: no store; the token stays in the file.

    Threads: any, and the caller's thread waits for the answer. On Windows DPAPI runs within
    the process. On Linux every call is bounded: it runs on a main context of the calling
    thread's own and is cancelled after InputLimits::maximumSecretStoreWaitMs, so a hung or
    stopped Secret Service costs the message thread at most that long; after a call that
    ran out of time every call of the process answers "no store" at once for a while
    (unansweredPauseMs), so that opening dozens of instances against a hung service costs that
    wait once, not once per instance. A store that does not answer gives the file's fallback
    on a write and "logged out" on a read.
*/
class TokenStore
{
public:
    virtual ~TokenStore() = default;

    /** Keeps the token in the store, in place of whatever it kept for this settings file, and
        returns what the settings file holds instead; nothing when no store answers. */
    virtual std::optional<juce::String> keep (const juce::String& token) const = 0;

    /** The token that a value keep() returned stands for; nothing when the store does not
        answer, holds no token for it, or the value is none of this store's. */
    virtual std::optional<juce::String> find (const juce::String& kept) const = 0;

    /** Removes what the store keeps for this settings file (the value is what the file held). */
    virtual void forget (const juce::String& kept) const = 0;

    /** The platform's store for the logins of that settings file, or none where there is no
        store to ask (the platform has none, or no session bus is there to reach one). */
    static std::unique_ptr<TokenStore> forSettingsFile (const juce::File& settingsFile);

    /** How long a store that ran out of time is left alone before it is asked again. */
    static constexpr int unansweredPauseMs = 30000;
};
