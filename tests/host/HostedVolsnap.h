#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The built Volsnap.vst3 bundle, loaded the way a JUCE-based host loads it. */
namespace HostedVolsnap
{
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 1024;

    /** The bundle folder this build produced. */
    juce::File bundle();

    /** What JUCE's host is given to load: the bundle folder, or on Windows the DLL inside it. */
    juce::File moduleFile();

    /** The one plug-in type the bundle offers, as JUCE's VST3 scan describes it. */
    juce::PluginDescription describe();

    /** A new instance from the bundle (not yet prepared to play). */
    std::unique_ptr<juce::AudioPluginInstance> create();
}
