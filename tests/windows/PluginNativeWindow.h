#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The native window a hosted plug-in draws its editor into, inside the host's editor
    window: the host cannot reach the plug-in's components, only that window.
*/
namespace PluginNativeWindow
{
    /** Its size; empty when the host's window holds none. */
    juce::Rectangle<int> bounds (juce::Component& hostWindow);
}
