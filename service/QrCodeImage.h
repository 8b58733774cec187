#pragma once

#include <string>

namespace refservice
{
    /** A QR code of a text, as a PNG file. */
    class QrCodeImage
    {
    public:
        /** Black modules on white, each moduleSize pixels wide, with the four-module quiet
            zone that scanners need. Throws std::runtime_error when the text cannot be encoded. */
        static std::string png (const std::string& text, int moduleSize = 8);

        /** Standard Base64 (RFC 4648, with padding) of some bytes. */
        static std::string base64 (const std::string& bytes);
    };
}
