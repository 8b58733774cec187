#pragma once

#include "ardour/ArdourSessionFile.h"
#include "ardour/SavedProcessorState.h"

/**
    An LV2 plug-in's state in an Ardour session: the processor element
    (<Processor type="lv2" id=...><lv2 state-dir="stateN">) names a folder beside the
    session, plugins/ID/stateN, where Ardour has lilv write the properties the plug-in
    stored through the LV2 state interface as Turtle (state.ttl). JUCE's wrapper stores
    one property, KEY, a string: the processor's bytes as JUCE's base64 text.
*/
class Lv2SavedState : public SavedProcessorState
{
public:
    /** stateKey: the URI under which the plug-in stores its state string. */
    Lv2SavedState (const juce::File& sessionFile, const juce::String& pluginName, const juce::String& stateKey);

    juce::Result read (juce::MemoryBlock& processorState) const override;
    juce::Result write (const juce::MemoryBlock& processorState) override;

private:
    juce::Result findStateFile (juce::File& stateFile) const;
    juce::Result readStateText (juce::File& stateFile, juce::String& text) const;

    ArdourSessionFile session;
    juce::String stateKey;
};
