#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/VolsnapPluginAudioProcessor.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <cstdlib>

/** An instance's editor as a host shows it: in a window of its own when there is a display
    (scripts/with-display gives one), else offscreen. */
class EditorWindow
{
public:
    explicit EditorWindow (VolsnapPluginAudioProcessor& processor) :
        editor (processor)
    {
        if (std::getenv ("DISPLAY") != nullptr)
        {
            editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor.setVisible (true);
        }
    }

    VolsnapPluginAudioProcessorEditor editor;
};
