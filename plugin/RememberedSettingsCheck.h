#pragma once

#include <juce_core/juce_core.h>

/**
    SettingsFileCheck's verdict on one file, remembered while the file keeps its size and
    modification time.

    Every sync round asks whether the settings file may be read; with dozens of instances in a
    session, reading and checking the whole file each time would cost more than the round
    itself. A look at the file's attributes tells whether the last verdict still stands.
    JUCE reads the file from disk only when the settings are opened again, and whoever closes
    them forgets the verdict first, so a reopened file is always checked anew.

    Not thread-safe: the owner serialises the calls.
*/
class RememberedSettingsCheck
{
public:
    /** As SettingsFileCheck::isSafeToRead, read again only when the file changed. */
    bool isSafeToRead (const juce::File& file);

    /** The next call checks the file itself. */
    void forget();

private:
    juce::File checkedFile;
    juce::Time checkedModificationTime;
    juce::int64 checkedSize = -1;
    bool verdict = false;
};
