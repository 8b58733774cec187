#pragma once

#include <juce_core/juce_core.h>

/**
    Decides whether JUCE may read the settings file.

    The file is shared by every instance on the machine and any program of the user can
    write it; JUCE's reader recurses into its XML and follows a document type's entities.
    A file that fails the check reads as holding no login.
*/
struct SettingsFileCheck
{
    /** True for a missing file, or one within InputLimits' size that holds valid UTF-8 and
        XML JUCE's reader can take safely (see NestingCheck::xmlWithin). */
    static bool isSafeToRead (const juce::File& file);
};
