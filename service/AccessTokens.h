#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace refservice
{
    /**
        The bearer tokens the service has issued, and whose they are.

        Tokens are random and opaque. Only their SHA-256 digests are kept, in memory and
        in the data folder (when there is one), so that logins survive a restart while the
        file gives nobody a usable token. Thread-safe.
    */
    class AccessTokens
    {
    public:
        /** file: where the digests are kept; empty keeps them in memory only. */
        explicit AccessTokens (std::string file = {});

        std::string issue (const std::string& userId);
        std::optional<std::string> userOf (const std::string& token) const;
        void revoke (const std::string& token);

    private:
        static std::string digest (const std::string& token);
        void load();
        void save() const;

        const std::string file;
        mutable std::mutex mutex;
        std::map<std::string, std::string> userByDigest;
    };
}
