#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace refservice
{
    /** Encodes 8-bit RGB pixels as PNG or JPEG files, and draws simple pictures to encode. */
    class ImageFiles
    {
    public:
        /** width * height * 3 bytes, row by row. */
        using Pixels = std::vector<std::uint8_t>;

        static std::string encodePng (const Pixels& rgb, int width, int height);
        /** progressive: in libjpeg's own progression (ten scans) rather than one scan. */
        static std::string encodeJpeg (const Pixels& rgb, int width, int height, bool progressive = false);

        /** A diagonal gradient from the colour (0xRRGGBB) to a darker shade, with a light
            frame, a faint grid and a ring in the middle, so pictures of different colours
            tell apart at a glance and a zoomed picture shows that it is zoomed. */
        static Pixels drawPattern (int width, int height, unsigned int rgb);
    };
}
