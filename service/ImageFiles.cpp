/*
 * Turns raw RGB pixels into PNG or JPEG bytes, and computes a test picture as such pixels. Both
 * encoders first check the dimensions against the buffer, since libpng and libjpeg get a bare
 * pointer and would read past a buffer that is too short. They work wholly in memory and return
 * the file as a string of bytes. A drawn pattern has exactly the layout they expect, three bytes
 * per pixel without row padding, so it can be passed straight on with the same width and height.
 */
#include "service/ImageFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace refservice
{
    namespace
    {
        constexpr int jpegQuality = 85;
        constexpr int frameWidth = 4;
        constexpr int bytesPerPixel = 3;
        constexpr int gridCellsAcrossShortSide = 6;
        constexpr double ringRadiusOfShortSide = 0.3;
        // Applied on each side of the radius, so the ring is about twice this wide: at a short
        // side of 500, 6 pixels inwards and 6 outwards.
        constexpr double ringThicknessOfShortSide = 0.012;
        constexpr double gridLightening = 0.3;

        void checkSize (const ImageFiles::Pixels& rgb, int width, int height)
        {
            // The signs are tested first because a negative int would become a huge size_t.
            // Widening before multiplying keeps 50000 x 50000 from overflowing an int.
            if (width <= 0 || height <= 0 || rgb.size() != size_t (width) * size_t (height) * bytesPerPixel)
                throw std::invalid_argument ("image size does not match its pixels");
        }
    }

    std::string ImageFiles::encodePng (const Pixels& rgb, int width, int height)
    {
        checkSize (rgb, width, height);

        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32> (width);
        image.height = static_cast<png_uint_32> (height);
        image.format = PNG_FORMAT_RGB;

        png_alloc_size_t size = 0;

        // Without a target buffer, libpng only reports the size needed. The row stride of 0 means
        // rows follow each other without padding.
        if (! png_image_write_to_memory (&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
            throw std::runtime_error ("PNG encoding failed");

        std::string bytes (size, '\0');

        if (! png_image_write_to_memory (&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
            throw std::runtime_error ("PNG encoding failed");

        // The second call sets size to the bytes really written, so the string holds no trailing
        // zeros.
        bytes.resize (size);
        return bytes;
    }

    std::string ImageFiles::encodeJpeg (const Pixels& rgb, int width, int height, bool progressive)
    {
        checkSize (rgb, width, height);

        jpeg_compress_struct compressor {};
        jpeg_error_mgr errors {};
        compressor.err = jpeg_std_error (&errors);
        jpeg_create_compress (&compressor);

        // Starting from null, libjpeg allocates the buffer itself and enlarges it as needed; the
        // caller has to free it.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest (&compressor, &buffer, &size);

        compressor.image_width = static_cast<JDIMENSION> (width);
        compressor.image_height = static_cast<JDIMENSION> (height);
        compressor.input_components = bytesPerPixel;
        compressor.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so it is set before; they also reset
        // quality and scan layout, so those come after.
        jpeg_set_defaults (&compressor);
        jpeg_set_quality (&compressor, jpegQuality, TRUE);

        if (progressive)
            jpeg_simple_progression (&compressor);
        jpeg_start_compress (&compressor, TRUE);

        while (compressor.next_scanline < compressor.image_height)
        {
            // libjpeg takes a non-const row but only reads it. Writing a row advances
            // next_scanline, which ends the loop.
            auto* row = const_cast<JSAMPLE*> (rgb.data() + size_t (compressor.next_scanline) * size_t (width) * bytesPerPixel);
            jpeg_write_scanlines (&compressor, &row, 1);
        }

        jpeg_finish_compress (&compressor);
        jpeg_destroy_compress (&compressor);

        // Buffer and size are final only once compression has finished.
        std::string bytes (reinterpret_cast<const char*> (buffer), size);
        std::free (buffer);
        return bytes;
    }

    ImageFiles::Pixels ImageFiles::drawPattern (int width, int height, unsigned int rgb)
    {
        if (width <= 0 || height <= 0)
            throw std::invalid_argument ("image size must be positive");

        const int channels[] = { int ((rgb >> 16) & 0xff), int ((rgb >> 8) & 0xff), int (rgb & 0xff) };
        Pixels pixels (size_t (width) * size_t (height) * bytesPerPixel);

        // A grid and a ring make a zoomed or panned picture recognisable as such.
        const auto shortSide = std::min (width, height);
        // The minimum of 8 applies to short sides below 48 and also keeps the cell from being 0,
        // which the remainder below could not divide by.
        const auto gridCell = std::max (8, shortSide / gridCellsAcrossShortSide);
        const auto ringRadius = shortSide * ringRadiusOfShortSide;
        const auto ringHalfThickness = std::max (1.0, shortSide * ringThicknessOfShortSide);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                auto* pixel = pixels.data() + (size_t (y) * size_t (width) + size_t (x)) * bytesPerPixel;
                const bool onFrame = x < frameWidth || y < frameWidth || x >= width - frameWidth || y >= height - frameWidth;
                const bool onRing = std::abs (std::hypot (x - width / 2.0, y - height / 2.0) - ringRadius) < ringHalfThickness;
                const bool onGrid = x % gridCell == 0 || y % gridCell == 0;

                // Darkens towards the bottom right: 100 % at the top left, 40 % at the far corner.
                const double along = (double (x) / width + double (y) / height) / 2.0;
                const double shade = 1.0 - 0.6 * along;

                for (int c = 0; c < bytesPerPixel; ++c)
                {
                    const auto shaded = channels[c] * shade;

                    // Frame and ring win over the grid. A grid line moves 30 % of the way to
                    // white: a shaded 100 becomes 100 + 155 * 0.3 = 146.5, stored as 146. Neither
                    // branch can exceed 255.
                    if (onFrame || onRing)
                        pixel[c] = 0xee;
                    else
                        pixel[c] = static_cast<std::uint8_t> (onGrid ? shaded + (0xff - shaded) * gridLightening : shaded);
                }
            }
        }

        return pixels;
    }
}
