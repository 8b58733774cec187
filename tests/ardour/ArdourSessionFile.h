#pragma once

#include <juce_core/juce_core.h>

/**
    The state an Ardour session file holds for the one instance of a VST3 plug-in:
    Ardour writes it as base64 text inside the plug-in's processor element
    (<Processor type="vst3" name=...><vst3><chunk>).
*/
class ArdourSessionFile
{
public:
    ArdourSessionFile (const juce::File& sessionFile, const juce::String& pluginName);

    /** The decoded state, or a failure that says what is missing. */
    juce::Result readPluginState (juce::MemoryBlock& state) const;

    /** Replaces the state's text in the file, leaving every other byte of it alone. */
    juce::Result writePluginState (const juce::MemoryBlock& state);

private:
    juce::Result readChunkText (juce::String& text) const;

    juce::File file;
    juce::String pluginName;
};
