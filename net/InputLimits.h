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

    /** The session's elements hold about twenty properties and one child for each of the
        plug-in's parameters, the settings file a handful of values. JUCE keeps an element's
        attributes and children in linked lists, and its ValueTree a property list, that are
        walked from the start to find or add one: an element of very many costs the square of
        their number on the message thread, every time the session opens or is saved. Checked
        on the text before JUCE's reader sees it. */
    static constexpr int maximumXmlAttributesPerElement = 64;
    static constexpr int maximumXmlChildrenPerElement = 64;

    /** A large account's projects document is a few hundred kilobytes. */
    static constexpr juce::int64 maximumAnswerBytes = 16 * 1024 * 1024;

    /** The whole of one request to the service, redirects included: the largest real answer
        (a few hundred kilobytes) takes about a minute over a 64 kbit/s link. Without a bound,
        an answer that trickles just above the stall limit never ends: at 100 bytes a second
        the body bound takes two days to reach, on the one thread that carries every sync. */
    static constexpr int maximumAnswerMs = 2 * 60 * 1000;

    /** The whole of one picture file's exchange, redirects included: the largest full-size
        file allowed (64 MB) takes about nine minutes over a 1 Mbit/s link. */
    static constexpr int maximumPictureFileMs = 10 * 60 * 1000;

    /** Plug-in-size pictures are made small for the window; a photo straight from a camera still fits. */
    static constexpr juce::int64 maximumPluginPictureBytes = 16 * 1024 * 1024;

    /** Full-size pictures may be large photos or scans. */
    static constexpr juce::int64 maximumFullPictureBytes = 64 * 1024 * 1024;

    /** The size a picture's header may claim: decoders allocate by it, so it is checked
        before any pixel memory is allocated. */
    struct PictureSize
    {
        int maximumSide;
        juce::int64 maximumPixels;

        /** Both sides positive, none beyond the side bound, the pixels within the pixel bound. */
        constexpr bool allows (juce::int64 width, juce::int64 height) const
        {
            return width > 0 && height > 0 && width <= maximumSide && height <= maximumSide
                   && width * height <= maximumPixels;
        }
    };

    /** Full-size pictures: wider or taller than any display or camera, and 48 megapixels (a
        high-end camera's photo) is 192 MB once decoded. */
    static constexpr int maximumPictureSide = 16384;
    static constexpr juce::int64 maximumPicturePixels = 48 * 1000 * 1000;
    static constexpr PictureSize fullSizePicture { maximumPictureSide, maximumPicturePixels };

    /** Plug-in-size pictures: the gallery shows one at most at the window's size, the window
        is at most the display's usable area (ui/EditorSizeLimit), and the display's scale
        turns that into at most the display's own pixels: a window filling a 4K display
        (3840 × 2160, 8.3 megapixels) is within, anything larger would only be reduced away
        (the gallery shows the full-size picture in its place once that has arrived). 64 MB at most once decoded, where a
        full-size bound would let a file of a few kilobytes cost 192 MB. */
    static constexpr int maximumPluginPictureSide = 4096;
    static constexpr juce::int64 maximumPluginPicturePixels = 16 * 1000 * 1000;
    static constexpr PictureSize pluginSizePicture { maximumPluginPictureSide, maximumPluginPicturePixels };

    /** Whether a full-size picture of that size may be decoded. */
    static bool allowsPictureSize (juce::int64 width, juce::int64 height) { return fullSizePicture.allows (width, height); }

    /** The login popup's QR picture. The largest QR code has 177 modules a side, 185 with the
        quiet zone scanners need: 2048 pixels a side give it 11 pixels a module, more than
        the popup's 190-pixel slot shows at any display scale. 16 MB once decoded, where the
        picture bounds above would let a few kilobytes of answer claim 192 MB. */
    static constexpr int maximumQrCodeSide = 2048;
    static constexpr juce::int64 maximumQrCodePixels = static_cast<juce::int64> (maximumQrCodeSide) * maximumQrCodeSide;
    static constexpr PictureSize qrCodePicture { maximumQrCodeSide, maximumQrCodePixels };

    /** A QR picture of that size is tens of kilobytes as a PNG of black and white modules,
        and well under a megabyte even as a JPEG. */
    static constexpr juce::int64 maximumQrCodeBytes = 1024 * 1024;

    /** The archive holds the track's plug-in-size pictures as Base64 text. */
    static constexpr juce::int64 maximumArchiveBytes = 192 * 1024 * 1024;

    /** The chunk is the archive plus a few hundred bytes of binding, written as XML (Base64 once more). */
    static constexpr juce::int64 maximumSessionChunkBytes = 272 * 1024 * 1024;

    /** The settings file holds one token; it is a few hundred bytes. */
    static constexpr juce::int64 maximumSettingsFileBytes = 1024 * 1024;

    /** A login token is a few hundred bytes; the platform's secret store hands back whatever
        any program of the user put under the plug-in's name. */
    static constexpr juce::int64 maximumStoredTokenBytes = 64 * 1024;

    /** The platform's secret store is another process (the Secret Service on Linux), which may
        hang or wait for a password prompt nobody sees; it answers within milliseconds when it
        works. The longest one call to it may take before the login falls back to the file. */
    static constexpr int maximumSecretStoreWaitMs = 1000;

    /** Reads the stream to its end, but stops and gives nothing as soon as it holds more
        than maximumBytes: an answer that is too long is never held in memory whole. */
    static std::optional<juce::MemoryBlock> readAtMost (juce::InputStream& stream, juce::int64 maximumBytes);
};
