#include "sync/PictureFile.h"

#include "sync/GifDecoder.h"
#include "sync/JpegDecoder.h"
#include "sync/PngDecoder.h"

juce::Image PictureFile::decode (const juce::MemoryBlock& bytes)
{
    // As JUCE's format detection: fewer than five bytes never make a picture.
    constexpr size_t shortestFile = 5;
    const auto* data = bytes.getData();
    const auto size = bytes.getSize();

    if (size < shortestFile)
        return {};

    if (PngDecoder::canRead (data, size))
        return PngDecoder::decode (data, size);

    if (JpegDecoder::canRead (data, size))
        return JpegDecoder::decode (data, size);

    if (GifDecoder::canRead (data, size))
        return GifDecoder::decode (data, size);

    return {};
}

std::optional<PictureFile> PictureFile::fromBytes (const juce::MemoryBlock& bytes)
{
    auto image = decode (bytes);

    if (!image.isValid())
        return std::nullopt;

    return PictureFile{std::move (image), juce::Base64::toBase64 (bytes.getData(), bytes.getSize())};
}

std::optional<PictureFile> PictureFile::fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream bytes;

    if (!juce::Base64::convertFromBase64 (bytes, text))
        return std::nullopt;

    auto image = decode (bytes.getMemoryBlock());

    if (!image.isValid())
        return std::nullopt;

    return PictureFile{std::move (image), text};
}
