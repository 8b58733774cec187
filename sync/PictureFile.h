#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

class DecodingBudget;

/**
    A picture file that decodes as an image (PNG, JPEG or GIF), with the Base64 text of
    its bytes exactly as they were received: the form in which the session keeps it.
*/
struct PictureFile
{
    juce::Image image;

    /** Standard alphabet, "=" padding, no line breaks. */
    juce::String base64;

    /** The picture in a downloaded file, or nothing when the bytes are no image. */
    static std::optional<PictureFile> fromBytes (const juce::MemoryBlock& bytes, DecodingBudget* budget = nullptr);

    /** The picture in archived Base64 text, or nothing when the text or its bytes are damaged. */
    static std::optional<PictureFile> fromBase64 (const juce::String& text, DecodingBudget* budget = nullptr);

    /** The image in a PNG, JPEG or GIF file; invalid when the bytes are none of them, are
        damaged, or claim a size that the budget refuses (see DecodingBudget: beyond
        InputLimits, far more than the file can hold, or more than the batch has left; refused
        before anything is allocated for it). The plug-in's own decoders, safe with any
        bytes, stand in for JUCE's. Without a budget only the picture itself is bounded. */
    static juce::Image decode (const juce::MemoryBlock& bytes, DecodingBudget* budget = nullptr);
};
