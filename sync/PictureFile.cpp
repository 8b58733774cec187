#include "sync/PictureFile.h"

#include "sync/DecoderSlots.h"
#include "sync/DecodingAllowance.h"
#include "sync/GifDecoder.h"
#include "sync/JpegDecoder.h"
#include "sync/PngDecoder.h"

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

    if (! juce::MessageManager::existsAndIsCurrentThread())
        slot.emplace (DecoderSlots::shared());

    DecodingAllowance fullSize;
    auto& allowed = allowance != nullptr ? *allowance : fullSize;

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

    return PictureFile { std::move (image), juce::Base64::toBase64 (bytes.getData(), bytes.getSize()) };
}

std::optional<PictureFile> PictureFile::fromBase64 (const juce::String& text, DecodingAllowance* allowance)
{
    juce::MemoryOutputStream bytes;

    if (! juce::Base64::convertFromBase64 (bytes, text))
        return std::nullopt;

    auto image = decode (bytes.getMemoryBlock(), allowance);

    if (! image.isValid())
        return std::nullopt;

    return PictureFile { std::move (image), text };
}
