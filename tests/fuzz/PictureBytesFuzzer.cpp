// Picture files, as downloaded and as the session's archive keeps them (Base64), through
// the decode path the plug-in uses for both.

#include "FuzzEnvironment.h"
#include "sync/PictureFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzEnvironment::get();
    const juce::MemoryBlock bytes (data, size);

    const auto downloaded = PictureFile::fromBytes (bytes);
    const auto archived = PictureFile::fromBase64 (juce::Base64::toBase64 (data, size));

    // Both ways see the same picture, or none.
    if (downloaded.has_value() != archived.has_value())
        __builtin_trap();

    if (downloaded.has_value() && downloaded->image.getBounds() != archived->image.getBounds())
        __builtin_trap();

    return 0;
}
