/*
 * Reuses the stored verdict while path, modification time and size all match; otherwise runs the
 * full check, storing nothing for a missing file.
 */
#include "plugin/RememberedSettingsCheck.h"

#include "plugin/SettingsFileCheck.h"

bool RememberedSettingsCheck::isSafeToRead (const juce::File& file)
{
    // Two looks at the attributes, which a missing file answers with zeros.
    const auto modificationTime = file.getLastModificationTime();
    const auto size = file.getSize();

    if (file == checkedFile && modificationTime == checkedModificationTime && size == checkedSize)
        return verdict;

    if (! file.existsAsFile())
    {
        forget();
        return true;
    }

    verdict = SettingsFileCheck::isSafeToRead (file);
    checkedFile = file;
    // Read before the check, so a write during it leaves a mismatch and the next call checks
    // again.
    checkedModificationTime = modificationTime;
    checkedSize = size;
    return verdict;
}

void RememberedSettingsCheck::forget()
{
    checkedFile = juce::File();
    checkedSize = -1;
}
