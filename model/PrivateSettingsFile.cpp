#include "model/PrivateSettingsFile.h"

#include "model/SettingsFolderFile.h"

void PrivateSettingsFile::prepareFolder (const juce::File& settingsFile)
{
    SettingsFolderFile::prepareFolder (settingsFile.getParentDirectory(), true);
}

void PrivateSettingsFile::restrictFile (const juce::File& settingsFile)
{
    // Through the open file: a link in its place is never followed to a file elsewhere.
    SettingsFolderFile opened (settingsFile, SettingsFolderFile::Purpose::read);
    opened.restrictToOwner();
}

void PrivateSettingsFile::restrictExisting (const juce::File& settingsFile)
{
    SettingsFolderFile::prepareFolder (settingsFile.getParentDirectory(), false);
    restrictFile (settingsFile);
}
