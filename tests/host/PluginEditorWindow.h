#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    A hosted plug-in's editor in a top-level window on the desktop, the way JUCE's plug-in
    host shows it: the wrapper's editor attaches the plug-in's VST3 view to a native window
    of its own once it is showing. Deleting the window deletes the editor, which removes the
    view again.
*/
class PluginEditorWindow : public juce::DocumentWindow
{
public:
    explicit PluginEditorWindow (juce::AudioPluginInstance& instance);
    ~PluginEditorWindow() override;

    /** The wrapper's editor; null when the instance gave none. */
    juce::AudioProcessorEditor* editor() const;

    void closeButtonPressed() override {}

private:
    JUCE_DECLARE_NON_COPYABLE (PluginEditorWindow)
};
