#include "HostedVolsnap.h"

#include <gtest/gtest.h>

namespace HostedVolsnap
{
    juce::File bundle()
    {
        return juce::File (VOLSNAP_VST3_BUNDLE);
    }

    juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());

        if (found.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in type in " << bundle().getFullPathName() << ", found "
                          << found.size();
            return {};
        }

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
