#include "sync/LoginCodeAnswer.h"

#include "net/InputLimits.h"
#include "net/JsonText.h"
#include "sync/DecodingAllowance.h"
#include "sync/JsonMembers.h"
#include "sync/PictureFile.h"

namespace
{
    bool isTextOrNull (const nlohmann::json& value) { return value.is_null() || value.is_string(); }
}

std::optional<nlohmann::json> LoginCodeAnswer::read (const ApiResponse& answer)
{
    if (! answer.isOkOrCreated())
        return std::nullopt;

    auto body = JsonText::parse (answer.bodyAsString);

    if (! body.is_object() || ! isTextOrNull (JsonMembers::read (body, "token"))
        || ! isTextOrNull (JsonMembers::read (body, "qrcode")))
        return std::nullopt;

    return body;
}

juce::Image LoginCodeAnswer::qrImage (const nlohmann::json& body)
{
    // Base64 carries three bytes in four characters.
    constexpr auto longestText = (InputLimits::maximumQrCodeBytes + 2) / 3 * 4;

    const auto text = JsonMembers::text (JsonMembers::read (body, "qrcode"));
    juce::MemoryOutputStream bytes;

    if (! text.has_value() || static_cast<juce::int64> (text->getNumBytesAsUTF8()) > longestText
        || ! juce::Base64::convertFromBase64 (bytes, *text))
        return {};

    // Refused before any pixels are allocated when the header claims more than the largest
    // QR code needs.
    DecodingAllowance allowance (InputLimits::qrCodePicture);
    return PictureFile::decode (bytes.getMemoryBlock(), &allowance);
}

juce::RelativeTime LoginCodeAnswer::lifetime (const nlohmann::json& body, double defaultSeconds)
{
    constexpr double longestLifetimeSeconds = 24.0 * 60.0 * 60.0;
    const auto& expiresIn = JsonMembers::read (body, "expires_in");

    // Exactly 86400 seconds is still accepted; 0, a negative number, 86401 or a number written as
    // text falls back to the default.
    if (expiresIn.is_number() && expiresIn.get<double>() > 0.0 && expiresIn.get<double>() <= longestLifetimeSeconds)
        return juce::RelativeTime::seconds (expiresIn.get<double>());

    return juce::RelativeTime::seconds (defaultSeconds);
}
