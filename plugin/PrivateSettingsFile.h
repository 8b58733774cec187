#pragma once

#include <juce_core/juce_core.h>

/**
    Keeps the settings file, which holds the login token, readable by its owner only.

    On Linux and macOS the folder gets mode 0700 and the file 0600. JUCE saves the file
    through a temporary file that replaces it, so the file's mode is set again after every
    save; the folder's mode is what keeps the temporary file private meanwhile. On Windows
    the user's application-data folder is private to the user already.
*/
class PrivateSettingsFile
{
public:
    /** Before a save, and before the folder is watched: creates the file's folder if it is
        missing, owner-only either way. */
    static void prepareFolder (const juce::File& settingsFile);

    /** After a save: takes every access but the owner's away from the file. */
    static void restrictFile (const juce::File& settingsFile);

    /** For settings left by older builds: restricts folder and file if they exist, creates nothing. */
    static void restrictExisting (const juce::File& settingsFile);
};
