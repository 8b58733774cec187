#pragma once

#include "ardour/ArdourSessionFile.h"
#include "ardour/SavedProcessorState.h"
#include "ardour/Vst3PresetData.h"

/**
    A VST3 plug-in's state in an Ardour session: base64 text inside the processor element
    (<Processor type="vst3"><vst3><chunk>), holding a VST3 preset whose component chunk
    is the state JUCE's wrapper hands the host: the processor's bytes and the wrapper's tail.
*/
class Vst3SavedState : public SavedProcessorState
{
public:
    Vst3SavedState (const juce::File& sessionFile, const juce::String& pluginName);

    juce::Result read (juce::MemoryBlock& processorState) const override;
    juce::Result write (const juce::MemoryBlock& processorState) override;

private:
    juce::Result readChunkText (juce::String& text) const;
    juce::Result readPreset (juce::String& chunkText, Vst3PresetData& preset) const;

    ArdourSessionFile session;
};
