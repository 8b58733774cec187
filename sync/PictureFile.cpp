#include "sync/PictureFile.h"

juce::Image PictureFile::decode (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return {};

    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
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
