#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include "plugin/VolsnapPluginAudioProcessor.h"

VolsnapPluginAudioProcessorEditor::VolsnapPluginAudioProcessorEditor (VolsnapPluginAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setSize (850, 650);
}

VolsnapPluginAudioProcessorEditor::~VolsnapPluginAudioProcessorEditor() = default;

void VolsnapPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void VolsnapPluginAudioProcessorEditor::resized() {}
