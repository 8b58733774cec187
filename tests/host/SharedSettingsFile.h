#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The settings file every Volsnap instance on the machine shares (~/.Volsnap/Volsnap.ini;
    on Windows Volsnap\Volsnap.ini in the user's application-data folder), written from
    outside the plug-in the way another instance writes it.
*/
namespace SharedSettingsFile
{
    /** Where the instances look for it under the current HOME. */
    juce::File location();

    /** Stores the login token (empty: logged out) and saves the file at once. */
    void storeLoginToken (const juce::String& token);

    /** The login token the file holds now (empty: logged out), read from the disk. */
    juce::String loginToken();
}
