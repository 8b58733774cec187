#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VolsnapPluginAudioProcessor;

/** The plug-in's window. */
class VolsnapPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VolsnapPluginAudioProcessorEditor (VolsnapPluginAudioProcessor&);
    ~VolsnapPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    VolsnapPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolsnapPluginAudioProcessorEditor)
};
