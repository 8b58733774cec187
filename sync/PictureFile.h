#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

class DecodingAllowance;

/**
    A picture file that decodes as an image (PNG, JPEG or GIF), with the Base64 text of
    its bytes exactly as they were received: the form in which the session keeps it.
*/
struct PictureFile
{
    juce::Image image;

    /** Standard alphabet, "=" padding, no line breaks. */
    juce::String base64;

    /** Names the file by its content (contentKeyOf): instances that hold the same file share
        its decoded picture. */
    juce::String key;

    /** A file's name by its content: two hashes of its text and its length, so that a file
        taken for another needs both hashes to collide at the same length. Any thread. */
    static juce::String contentKeyOf (const juce::String& base64);

    /** The picture in a downloaded file, or nothing when the bytes are no image. */
    static std::optional<PictureFile> fromBytes (const juce::MemoryBlock& bytes, DecodingAllowance* allowance = nullptr);

    /** The picture in archived Base64 text, or nothing when the text or its bytes are damaged. */
    static std::optional<PictureFile> fromBase64 (const juce::String& text, DecodingAllowance* allowance = nullptr);

    /** The image in a PNG, JPEG or GIF file; invalid when the bytes are none of them, are
        damaged, or claim a size that the allowance refuses (see DecodingAllowance: beyond
        its bound, far more than the file can hold, or more than its budget has left; refused
        before anything is allocated for it). The plug-in's own decoders, safe with any
        bytes, stand in for JUCE's. Without an allowance, a full-size picture's bound and no budget. */
    static juce::Image decode (const juce::MemoryBlock& bytes, DecodingAllowance* allowance = nullptr);
};
