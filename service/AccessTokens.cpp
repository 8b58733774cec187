/*
 * Issues, looks up and revokes login tokens through one map from a token's digest to its user id.
 * The constructor fills the map from the file, and each change writes it back while the mutex is
 * still held, so the file follows the map in order. The plain token leaves here just once, as the
 * result of issuing it.
 */
#include "service/AccessTokens.h"

#include "service/PrivateFile.h"
#include "service/RandomText.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace refservice
{
    namespace
    {
        constexpr size_t tokenBytes = 32;
    }

    AccessTokens::AccessTokens (std::string tokenFile) :
        file (std::move (tokenFile))
    {
        load();
    }

    std::string AccessTokens::issue (const std::string& userId)
    {
        const auto token = RandomText::hex (tokenBytes);
        const std::lock_guard<std::mutex> lock (mutex);
        userByDigest[digest (token)] = userId;
        save();
        return token;
    }

    std::optional<std::string> AccessTokens::userOf (const std::string& token) const
    {
        // An empty token is turned away before anything is hashed or locked.
        if (token.empty())
            return std::nullopt;

        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = userByDigest.find (digest (token));

        if (found == userByDigest.end())
            return std::nullopt;

        return found->second;
    }

    void AccessTokens::revoke (const std::string& token)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (userByDigest.erase (digest (token)) > 0)
            save();
    }

    // Writes each hash byte as two hex digits, high half first, so 0xaf becomes "af" and a SHA-256
    // digest 64 characters.
    std::string AccessTokens::digest (const std::string& token)
    {
        unsigned char hash[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest (token.data(), token.size(), hash, &length, EVP_sha256(), nullptr);

        static constexpr char digits[] = "0123456789abcdef";
        std::string text;

        for (unsigned int i = 0; i < length; ++i)
        {
            text += digits[hash[i] >> 4];
            text += digits[hash[i] & 0xf];
        }

        return text;
    }

    void AccessTokens::load()
    {
        if (file.empty())
            return;

        // With exceptions off, text that does not parse gives a discarded value, which is no
        // object, so the map stays empty.
        const auto document = nlohmann::json::parse (PrivateFile::read (file), nullptr, false);

        if (! document.is_object())
            return;

        for (const auto& [hash, userId] : document.items())
            if (userId.is_string())
                userByDigest[hash] = userId.get<std::string>();
    }

    // The caller must hold the mutex; locking it again here would deadlock, as it is not
    // recursive.
    void AccessTokens::save() const
    {
        if (! file.empty())
            PrivateFile::write (file, nlohmann::json (userByDigest).dump (2));
    }
}
