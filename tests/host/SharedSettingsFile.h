#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The settings file every Volsnap instance on the machine shares (~/.Volsnap/Volsnap.ini),
    written from outside the plug-in the way another instance writes it.
*/
namespace SharedSettingsFile
{
    /** Where the instances look for it under the current HOME. */
    juce::File location();

    /** Stores the login token (empty: logged out) and saves the file at once. */
    void storeLoginToken (const juce::String& token);
}
