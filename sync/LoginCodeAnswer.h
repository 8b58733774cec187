#pragma once

#include <juce_graphics/juce_graphics.h>
#include <nlohmann/json.hpp>

#include <optional>

#include "net/ApiResponse.h"

/** Reads the service's answer to a login-code request, as the login popup shows it. */
struct LoginCodeAnswer
{
    /** The body, when the popup can show it: a successful answer whose body is a JSON object
        with "token" and "qrcode" each text or null. Anything else keeps the popup as it was
        rather than poll for a code nobody sees. */
    static std::optional<nlohmann::json> read (const ApiResponse& answer);

    /** The QR picture: "qrcode" as strict standard Base64 (no line breaks, no "data:" prefix)
        of a picture file; invalid when absent, when either step fails, or when the file or
        its picture is larger than a QR code needs (InputLimits: refused before its pixels
        are allocated). Decodes: never called on the message thread. */
    static juce::Image qrImage (const nlohmann::json& body);

    /** How long the code stays valid: "expires_in" seconds when it gives a usable number, at
        most a day (the bound on what a broken answer can make the popup wait for), else the
        default lifetime. */
    static juce::RelativeTime lifetime (const nlohmann::json& body, double defaultSeconds);
};
