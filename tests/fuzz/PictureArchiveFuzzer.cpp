// The archive's blocks as a session chunk carries them: the gallery order and the tables.

#include "FuzzEnvironment.h"
#include "sync/PictureArchive.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock block (data, size);

    // Whatever decodes encodes to a block that decodes to the same again.
    const auto order = PictureArchive::decodeOrder (block);

    if (PictureArchive::decodeOrder (PictureArchive::encodeOrder (order)) != order)
        __builtin_trap();

    const auto table = PictureArchive::decodeTable (block);

    if (PictureArchive::decodeTable (PictureArchive::encodeTable (table)) != table)
        __builtin_trap();

    return 0;
}
