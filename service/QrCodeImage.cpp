/*
 * Draws a text's QR code as an RGB picture and encodes it as PNG, and turns bytes into Base64 text
 * so that such a picture can travel inside JSON.
 */
#include "service/QrCodeImage.h"

#include "service/ImageFiles.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <qrencode.h>

namespace refservice
{
    namespace
    {
        constexpr int quietZoneModules = 4;
    }

    std::string QrCodeImage::png (const std::string& text, int moduleSize)
    {
        // Version 0 lets the library choose the smallest size that fits. The deleter frees the
        // code on every way out, exceptions included.
        std::unique_ptr<QRcode, decltype (&QRcode_free)> code (QRcode_encodeString (text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                               &QRcode_free);

        if (code == nullptr)
            throw std::runtime_error ("the text does not fit into a QR code");

        // A code 25 modules wide gets 4 more on either side, 33 in all, which makes 264 pixels at
        // 8 pixels a module.
        const int modules = code->width + 2 * quietZoneModules;
        const int side = modules * moduleSize;
        // Three bytes a pixel, all white at first, so the loops paint just the dark modules and
        // the quiet zone needs no drawing.
        ImageFiles::Pixels pixels (size_t (side) * size_t (side) * 3, 0xff);

        for (int row = 0; row < code->width; ++row)
        {
            for (int column = 0; column < code->width; ++column)
            {
                // qrencode marks a dark module with the lowest bit.
                if ((code->data[row * code->width + column] & 1) == 0)
                    continue;

                const int top = (row + quietZoneModules) * moduleSize;
                const int left = (column + quietZoneModules) * moduleSize;

                for (int y = top; y < top + moduleSize; ++y)
                    std::fill_n (pixels.begin() + (size_t (y) * size_t (side) + size_t (left)) * 3, size_t (moduleSize) * 3, 0);
            }
        }

        return ImageFiles::encodePng (pixels, side, side);
    }

    std::string QrCodeImage::base64 (const std::string& bytes)
    {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8.
        text.reserve ((bytes.size() + 2) / 3 * 4);

        for (size_t i = 0; i < bytes.size(); i += 3)
        {
            const auto remaining = bytes.size() - i;
            // Missing bytes count as zero bits. The single byte 0x4d gives the group 0x4d0000,
            // whose first two sixes of bits are 19 and 16, hence "TQ" and two padding signs.
            unsigned int group = (unsigned char) bytes[i] << 16;

            if (remaining > 1)
                group |= (unsigned char) bytes[i + 1] << 8;

            if (remaining > 2)
                group |= (unsigned char) bytes[i + 2];

            text += alphabet[(group >> 18) & 0x3f];
            text += alphabet[(group >> 12) & 0x3f];
            text += remaining > 1 ? alphabet[(group >> 6) & 0x3f] : '=';
            text += remaining > 2 ? alphabet[group & 0x3f] : '=';
        }

        return text;
    }
}
