#include "sync/PictureFile.h"

#include "sync/PictureHeader.h"

juce::Image PictureFile::decode (const juce::MemoryBlock& bytes)
{
    // JUCE's formats need more than the first four bytes to tell what a file is.
    constexpr size_t shortestFile = 5;

    if (bytes.getSize() < shortestFile)
        return {};

    juce::MemoryInputStream stream (bytes, false);
    auto* format = juce::ImageFileFormat::findImageFormatForStream (stream);

    if (format == nullptr)
        return {};

    // The size the header claims is checked before the decoder allocates it.
    const auto size = PictureHeader::claimedSize (format->getFormatName(), bytes.getData(), bytes.getSize());

    if (! size.has_value() || ! PictureHeader::isWithinLimits (*size))
        return {};

    return format->decodeImage (stream);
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
