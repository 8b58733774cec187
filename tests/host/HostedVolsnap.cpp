/*
 * Finds the built plug-in and creates instances of it through JUCE's VST3 format. Each creation
 * first scans the module for its description. Problems are recorded as non-fatal test failures, so
 * callers still have to handle an empty description or a null instance.
 */
#include "HostedVolsnap.h"

#include <gtest/gtest.h>

namespace HostedVolsnap
{
    juce::File bundle()
    {
        return juce::File (VOLSNAP_VST3_BUNDLE);
    }

    juce::File moduleFile()
    {
#if JUCE_WINDOWS
        // JUCE 7.0.5's Windows host finds nothing in a bundle folder: it loads the DLL inside.
        return bundle().getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle().getFileName());
#else
        return bundle();
#endif
    }

    juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, moduleFile().getFullPathName());

        if (found.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in type in " << moduleFile().getFullPathName() << ", found "
                          << found.size();
            return {};
        }

        // Returned as a copy, because the array owns the scanned description and deletes it on
        // return.
        return *found.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), sampleRate, maximumBlockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << "could not instantiate the plug-in: " << error;

        return instance;
    }
}
