/*
 * Keeps login codes in a map keyed by their normalised form, from creation through confirmation to
 * a single handing out. A code is generated for a request id, confirmed with a user id, and then
 * polled with the same request id to obtain that user. One mutex guards the entries, the lifetime
 * and the clock offset. The private helpers now() and forgetExpired() do not lock, so their
 * callers must already hold it.
 */
#include "service/LoginCodes.h"

#include "service/RandomText.h"

#include <cctype>

namespace refservice
{
    namespace
    {
        // Expired codes are kept a while longer, so that a late poll learns "expired"
        // instead of "unknown".
        constexpr std::chrono::hours expiredCodesKeptFor { 1 };
    }

    std::string LoginCodes::generate (const std::string& requestId)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The only place entries are removed, so the map is trimmed whenever it is about to grow.
        forgetExpired();

        std::string code;

        do
            code = RandomText::userCode();
        while (entries.count (normalise (code)) != 0);

        // The expiry is fixed here: a later setLifetime() affects new codes only.
        entries[normalise (code)] = Entry { requestId, now() + lifetime, std::nullopt, false };
        return code;
    }

    LoginCodes::Confirmation LoginCodes::confirm (const std::string& code, const std::string& userId)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = entries.find (normalise (code));

        if (found == entries.end())
            return Confirmation::unknown;

        auto& entry = found->second;

        // Tested before the confirmation, so a confirmed code past its time reports expired.
        if (now() >= entry.expiresAt)
            return Confirmation::expired;

        if (entry.confirmedUserId.has_value() || entry.used)
            return Confirmation::alreadyConfirmed;

        entry.confirmedUserId = userId;
        return Confirmation::confirmed;
    }

    LoginCodes::Poll LoginCodes::poll (const std::string& code, const std::string& requestId)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = entries.find (normalise (code));

        // A wrong request id gets the same answer as an unknown code and leaves the entry
        // untouched for its rightful poller.
        if (found == entries.end() || found->second.requestId != requestId || found->second.used)
            return { Poll::State::invalid, {} };

        auto& entry = found->second;

        // A confirmation not collected in time is lost too.
        if (now() >= entry.expiresAt)
            return { Poll::State::expired, {} };

        if (! entry.confirmedUserId.has_value())
            return { Poll::State::pending, {} };

        // A login is handed out once, as RFC 8628 does with its device codes.
        entry.used = true;
        return { Poll::State::granted, *entry.confirmedUserId };
    }

    void LoginCodes::setLifetime (std::chrono::seconds newLifetime)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lifetime = newLifetime;
    }

    void LoginCodes::advanceClock (std::chrono::seconds amount)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Adds up over calls, and ages existing codes because their expiry is compared with the
        // shifted clock.
        clockOffset += amount;
    }

    std::string LoginCodes::normalise (const std::string& code)
    {
        std::string text;

        // "ab-c d" becomes "ABCD". The casts matter because the cctype functions are undefined for
        // negative char values.
        for (const char c : code)
            if (c != '-' && ! std::isspace ((unsigned char) c))
                text += static_cast<char> (std::toupper ((unsigned char) c));

        return text;
    }

    LoginCodes::Clock::time_point LoginCodes::now() const
    {
        return Clock::now() + clockOffset;
    }

    void LoginCodes::forgetExpired()
    {
        const auto limit = now() - expiredCodesKeptFor;

        // With the default lifetime, a code made at second 0 expires at 600 and is dropped by a
        // generate() after 4200.
        for (auto i = entries.begin(); i != entries.end();)
            i = i->second.expiresAt < limit ? entries.erase (i) : std::next (i);
    }
}
