#pragma once

#include <juce_core/juce_core.h>

/**
    Keeps the settings file, which holds the login token, readable by its owner only.

    On Linux and macOS the folder gets mode 0700 and the file 0600, each through its open
    descriptor (SettingsFolderFile: a link in the place of either is never followed, and left
    as it is). Every save makes a new file, owner-only from its creation, that replaces the
    settings file; the file's mode is set again after it all the same, for a file some older
    build or another program wrote.

    On Windows nothing is changed: the file lies in the user's roaming application-data
    folder inside the user's profile, whose access list grants the user (with SYSTEM and the
    Administrators) alone, and the Volsnap folder, the temporary file and the file that
    replaces the settings inherit that list. A profile whose list was widened by hand widens
    it for the settings file as well.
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
