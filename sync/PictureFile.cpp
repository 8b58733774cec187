/*
 * Converts between a picture file's bytes, its Base64 text and its decoded image. Both factories
 * go through decode, which picks a decoder by the bytes themselves, and both yield nothing unless
 * the image is valid. The key is derived from the text, not from the pixels.
 */
#include "sync/PictureFile.h"

#include "sync/DecoderSlots.h"
#include "sync/DecodingAllowance.h"
#include "sync/GifDecoder.h"
#include "sync/JpegDecoder.h"
#include "sync/PngDecoder.h"

#include <functional>
#include <string_view>

juce::Image PictureFile::decode (const juce::MemoryBlock& bytes, DecodingAllowance* allowance)
{
    // As JUCE's format detection: fewer than five bytes never make a picture.
    constexpr size_t shortestFile = 5;
    const auto* data = bytes.getData();
    const auto size = bytes.getSize();

    if (size < shortestFile)
        return {};

    // The plug-in decodes only on its workers (the login code's QR picture included); should
    // anything decode on the message thread, it never queues behind them.
    std::optional<DecoderSlots::Slot> slot;

    // Declared outside this branch, the slot is held until decode returns, so it covers the whole
    // decoding.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        slot.emplace (DecoderSlots::shared());

    DecodingAllowance fullSize;
    auto& allowed = allowance != nullptr ? *allowance : fullSize;

    // The first decoder to recognise the bytes has the last word: if it then fails, no other is
    // tried.
    if (PngDecoder::canRead (data, size))
        return PngDecoder::decode (data, size, allowed);

    if (JpegDecoder::canRead (data, size))
        return JpegDecoder::decode (data, size, allowed);

    if (GifDecoder::canRead (data, size))
        return GifDecoder::decode (data, size, allowed);

    return {};
}

std::optional<PictureFile> PictureFile::fromBytes (const juce::MemoryBlock& bytes, DecodingAllowance* allowance)
{
    auto image = decode (bytes, allowance);

    if (! image.isValid())
        return std::nullopt;

    auto text = juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
    // Must come before the return, which moves the text away.
    auto key = contentKeyOf (text);
    return PictureFile { std::move (image), std::move (text), std::move (key) };
}

std::optional<PictureFile> PictureFile::fromBase64 (const juce::String& text, DecodingAllowance* allowance)
{
    juce::MemoryOutputStream bytes;

    if (! juce::Base64::convertFromBase64 (bytes, text))
        return std::nullopt;

    auto image = decode (bytes.getMemoryBlock(), allowance);

    if (! image.isValid())
        return std::nullopt;

    // The text is kept as given rather than encoded again from the bytes.
    return PictureFile { std::move (image), text, contentKeyOf (text) };
}

juce::String PictureFile::contentKeyOf (const juce::String& base64)
{
    const std::string_view text (base64.toRawUTF8(), base64.getNumBytesAsUTF8());
    // std::hash promises equal results only within one run of the program, so keys must not be
    // stored for a later one.
    const auto first = static_cast<juce::uint64> (std::hash<std::string_view>() (text));
    const auto second = static_cast<juce::uint64> (base64.hashCode64());
    // The last part counts characters of text: a file of 5 bytes encodes to 8, so its key ends in
    // "-8".
    return juce::String::toHexString (static_cast<juce::int64> (first)) + "-" + juce::String::toHexString (static_cast<juce::int64> (second)) + "-"
           + juce::String (static_cast<juce::int64> (text.size()));
}
