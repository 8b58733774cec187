#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The bounds on everything that reaches the plug-in from outside: the service's answers
    and picture files, a session chunk from a project file, the shared settings file.

    Whatever goes beyond a bound is treated as input that is not valid, before anything
    recursive or large is built from it: the host never pays for a hostile document with
    its stack or its memory.
*/
struct InputLimits
{
    /** Real documents nest fewer than ten levels; JUCE's and nlohmann's readers and copies
        recurse once per level, and a host may run us on a thread with a small stack. */
    static constexpr int maximumNesting = 64;

    /** A large account's projects document is a few hundred kilobytes. */
    static constexpr juce::int64 maximumAnswerBytes = 16 * 1024 * 1024;

    /** Plug-in-size pictures are made small for the window; a photo straight from a camera still fits. */
    static constexpr juce::int64 maximumPluginPictureBytes = 16 * 1024 * 1024;

    /** Full-size pictures may be large photos or scans. */
    static constexpr juce::int64 maximumFullPictureBytes = 64 * 1024 * 1024;

    /** Wider or taller than any display or camera; decoders allocate by what the header claims. */
    static constexpr int maximumPictureSide = 16384;

    /** 48 megapixels (a high-end camera's photo) is 192 MB once decoded. */
    static constexpr juce::int64 maximumPicturePixels = 48 * 1000 * 1000;

    /** Whether a picture of that size may be decoded: both sides positive, none beyond the
        side bound, the pixels within the pixel bound. */
    static bool allowsPictureSize (juce::int64 width, juce::int64 height)
    {
        return width > 0 && height > 0 && width <= maximumPictureSide && height <= maximumPictureSide
               && width * height <= maximumPicturePixels;
    }

    /** The login popup's QR picture. The largest QR code has 177 modules a side, 185 with the
        quiet zone scanners need: 2048 pixels a side give it 11 pixels a module, more than
        the popup's 190-pixel slot shows at any display scale. 16 MB once decoded, where the
        picture bounds above would let a few kilobytes of answer claim 192 MB. */
    static constexpr int maximumQrCodeSide = 2048;
    static constexpr juce::int64 maximumQrCodePixels = static_cast<juce::int64> (maximumQrCodeSide) * maximumQrCodeSide;

    /** A QR picture of that size is tens of kilobytes as a PNG of black and white modules,
        and well under a megabyte even as a JPEG. */
    static constexpr juce::int64 maximumQrCodeBytes = 1024 * 1024;

    /** The archive holds the track's plug-in-size pictures as Base64 text. */
    static constexpr juce::int64 maximumArchiveBytes = 192 * 1024 * 1024;

    /** The chunk is the archive plus a few hundred bytes of binding, written as XML (Base64 once more). */
    static constexpr juce::int64 maximumSessionChunkBytes = 272 * 1024 * 1024;

    /** The settings file holds one token; it is a few hundred bytes. */
    static constexpr juce::int64 maximumSettingsFileBytes = 1024 * 1024;

    /** Reads the stream to its end, but stops and gives nothing as soon as it holds more
        than maximumBytes: an answer that is too long is never held in memory whole. */
    static std::optional<juce::MemoryBlock> readAtMost (juce::InputStream& stream, juce::int64 maximumBytes);
};
