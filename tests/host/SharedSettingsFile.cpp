/*
 * Reads and writes the login token in the shared settings file through short-lived PropertiesFile
 * objects, with one set of options so that both sides use the same path and format.
 */
#include "SharedSettingsFile.h"

namespace
{
    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Volsnap";
        options.filenameSuffix = ".ini";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }
}

namespace SharedSettingsFile
{
    juce::File location()
    {
        return options().getDefaultFile();
    }

    void storeLoginToken (const juce::String& token)
    {
        location().getParentDirectory().createDirectory();

        juce::PropertiesFile file (options());
        file.setValue ("userToken", token);
        file.saveIfNeeded();
    }

    juce::String loginToken()
    {
        auto readOnly = options();
        // PropertiesFile saves pending changes when destroyed; this flag keeps a mere read from
        // writing the file.
        readOnly.doNotSave = true;
        return juce::PropertiesFile (readOnly).getValue ("userToken");
    }
}
