#include "plugin/SettingsFileCheck.h"

#include "net/InputLimits.h"
#include "net/NestingCheck.h"
#include "net/Utf8Text.h"

bool SettingsFileCheck::isSafeToRead (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;

    if (file.getSize() > InputLimits::maximumSettingsFileBytes)
        return false;

    // The size bound is held while reading too: the file may grow between the two looks.
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return true;

    const auto bytes = InputLimits::readAtMost (stream, InputLimits::maximumSettingsFileBytes);

    if (! bytes.has_value())
        return false;

    // JUCE writes the file as UTF-8; anything else would make its reader read past the text.
    const auto text = Utf8Text::fromBytes (bytes->getData(), bytes->getSize());
    return text.has_value() && NestingCheck::xmlWithin (*text, InputLimits::maximumNesting);
}
