/*
 * Sets owner-only modes on the settings folder and file where the platform has POSIX modes;
 * elsewhere it just creates the folder. A save is bracketed by prepareFolder before and
 * restrictFile after, while restrictExisting covers what is already on disk.
 */
#include "model/PrivateSettingsFile.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    constexpr mode_t ownerOnlyFolder = 0700;
    constexpr mode_t ownerOnlyFile = 0600;

    // st_mode also carries the file type: a regular file reads as 0100600, and only the masked
    // 0600 compares equal to the wanted mode.
    constexpr mode_t permissionBits = 0777;

    void setMode (const juce::File& file, mode_t mode)
    {
        // Only when it differs: a change of mode is a change the other instances' settings watchers see.
        struct stat status
        {};

        if (::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && (status.st_mode & permissionBits) != mode)
            ::chmod (file.getFullPathName().toRawUTF8(), mode);
    }
#endif
}

void PrivateSettingsFile::prepareFolder (const juce::File& settingsFile)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    const auto folder = settingsFile.getParentDirectory();

    if (! folder.isDirectory())
    {
        // Missing ancestors get the default mode; the last folder is made by mkdir so that it is
        // never open to others, even briefly.
        folder.getParentDirectory().createDirectory();
        ::mkdir (folder.getFullPathName().toRawUTF8(), ownerOnlyFolder);
    }

    // Needed for a folder that already existed, which mkdir did not touch.
    setMode (folder, ownerOnlyFolder);
#else
    // Windows: the new folder inherits the profile's access list (see the header).
    settingsFile.getParentDirectory().createDirectory();
#endif
}

void PrivateSettingsFile::restrictFile (const juce::File& settingsFile)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (settingsFile.existsAsFile())
        setMode (settingsFile, ownerOnlyFile);
#else
    juce::ignoreUnused (settingsFile);
#endif
}

void PrivateSettingsFile::restrictExisting (const juce::File& settingsFile)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (settingsFile.getParentDirectory().isDirectory())
        setMode (settingsFile.getParentDirectory(), ownerOnlyFolder);

    restrictFile (settingsFile);
#else
    juce::ignoreUnused (settingsFile);
#endif
}
