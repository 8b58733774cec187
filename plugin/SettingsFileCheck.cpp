#include "plugin/SettingsFileCheck.h"

#include "net/InputLimits.h"
#include "net/NestingCheck.h"

bool SettingsFileCheck::isSafeToRead (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;

    if (file.getSize() > InputLimits::maximumSettingsFileBytes)
        return false;

    // Read as JUCE's reader will read it (byte-order marks and UTF-16 included), with the
    // size bound held while reading: the file may grow between the two looks.
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return true;

    const auto bytes = InputLimits::readAtMost (stream, InputLimits::maximumSettingsFileBytes);

    if (! bytes.has_value())
        return false;

    const auto text = juce::String::createStringFromData (bytes->getData(), static_cast<int> (bytes->getSize()));
    return NestingCheck::xmlWithin (text, InputLimits::maximumNesting);
}
