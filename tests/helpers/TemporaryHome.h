/*
 * Environment variables belong to the whole process, so two of these objects alive at once would
 * redirect each other's lookups.
 */
#pragma once

#include <juce_core/juce_core.h>

#include "helpers/SavedEnvironment.h"

#include <cstdlib>

/** Points HOME (and the XDG folders) at a fresh temporary folder for its lifetime. */
class TemporaryHome
{
public:
    TemporaryHome() :
        folder (juce::File::createTempFile ("volsnap-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", folder.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome() { folder.deleteRecursively(); }

    const juce::File& path() const { return folder; }

private:
    /* Constructed before the constructor body runs, while the three variables still hold their
       earlier values. The destructor body deletes the folder before this member is destroyed. */
    SavedEnvironment saved { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" };
    juce::File folder;
};
