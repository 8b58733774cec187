#include "model/TokenStore.h"

#if JUCE_WINDOWS

 #include "net/InputLimits.h"
 #include "net/Utf8Text.h"

 #include <windows.h>
 #include <wincrypt.h>

namespace
{
    const juce::String keptPrefix { "dpapi:" };

    /** Mixed into the protection, so that another program's DPAPI call made for the same
        user cannot unprotect the value by accident (any program of the user that knows it
        still can: DPAPI protects from other users and other machines). */
    constexpr char entropyText[] = "Volsnap login token";

    DATA_BLOB blobOf (const void* data, size_t size)
    {
        return { static_cast<DWORD> (size), static_cast<BYTE*> (const_cast<void*> (data)) };
    }

    DATA_BLOB entropy() { return blobOf (entropyText, sizeof (entropyText) - 1); }

    /** A blob DPAPI allocated, wiped and freed with it. */
    class ProtectedOutput
    {
    public:
        ProtectedOutput() = default;

        ~ProtectedOutput()
        {
            if (blob.pbData != nullptr)
            {
                SecureZeroMemory (blob.pbData, blob.cbData);
                LocalFree (blob.pbData);
            }
        }

        DATA_BLOB blob {};

        JUCE_DECLARE_NON_COPYABLE (ProtectedOutput)
    };

    class DpapiTokenStore : public TokenStore
    {
    public:
        std::optional<juce::String> keep (const juce::String& token) const override
        {
            const auto* text = token.toRawUTF8();
            auto input = blobOf (text, token.getNumBytesAsUTF8());
            auto salt = entropy();
            ProtectedOutput output;

            if (! CryptProtectData (&input, L"Volsnap login token", &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output.blob))
                return std::nullopt;

            return keptPrefix + juce::Base64::toBase64 (output.blob.pbData, output.blob.cbData);
        }

        std::optional<juce::String> find (const juce::String& kept) const override
        {
            if (! kept.startsWith (keptPrefix))
                return std::nullopt;

            // The value comes from the settings file, whose own bound holds it.
            juce::MemoryOutputStream decoded;

            if (! juce::Base64::convertFromBase64 (decoded, kept.substring (keptPrefix.length())))
                return std::nullopt;

            auto input = blobOf (decoded.getData(), decoded.getDataSize());
            auto salt = entropy();
            ProtectedOutput output;

            if (! CryptUnprotectData (&input, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output.blob))
                return std::nullopt;

            if (static_cast<juce::int64> (output.blob.cbData) > InputLimits::maximumStoredTokenBytes)
                return std::nullopt;

            return Utf8Text::fromBytes (output.blob.pbData, output.blob.cbData);
        }

        // The protected token lives in the file alone: removing it there forgets it.
        void forget (const juce::String&) const override {}
    };
}

std::unique_ptr<TokenStore> TokenStore::forSettingsFile (const juce::File&)
{
    return std::make_unique<DpapiTokenStore>();
}

#endif
