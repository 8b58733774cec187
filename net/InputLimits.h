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
