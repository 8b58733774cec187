#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace refservice
{
    /**
        The login codes of the device flow: the plug-in asks for a code, a person confirms
        it for a user, and the plug-in's poll then receives that user once.

        Codes expire after their lifetime (10 minutes, as device codes usually do). The
        clock can be moved forward so expiry is testable without waiting. Thread-safe.
    */
    class LoginCodes
    {
    public:
        static constexpr std::chrono::seconds defaultLifetime { 600 };

        /** A new code for the plug-in's request id; the code as shown to people. */
        std::string generate (const std::string& requestId);

        enum class Confirmation
        {
            confirmed,
            unknown,
            expired,
            alreadyConfirmed
        };

        /** Confirms a code (dashes, blanks and case ignored) for a user. */
        Confirmation confirm (const std::string& code, const std::string& userId);

        struct Poll
        {
            enum class State
            {
                pending, ///< not confirmed yet
                granted, ///< confirmed: userId is set; the code is used up
                expired,
                invalid ///< unknown code, another request id, or used up
            };

            State state;
            std::string userId;
        };

        /** What the plug-in's poll for a code and request id gets. */
        Poll poll (const std::string& code, const std::string& requestId);

        void setLifetime (std::chrono::seconds lifetime);
        void advanceClock (std::chrono::seconds amount);

        /** Upper case, without dashes and blanks: the form codes are compared in. */
        static std::string normalise (const std::string& code);

    private:
        using Clock = std::chrono::steady_clock;

        struct Entry
        {
            std::string requestId;
            Clock::time_point expiresAt;
            std::optional<std::string> confirmedUserId;
            bool used = false;
        };

        Clock::time_point now() const;
        void forgetExpired();

        mutable std::mutex mutex;
        std::map<std::string, Entry> entries;
        std::chrono::seconds lifetime = defaultLifetime;
        std::chrono::seconds clockOffset { 0 };
    };
}
