#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Makes a child visible, attaching it to the parent the first time. A child attached
    earlier keeps its place in the stacking order.
*/
inline void showChild (juce::Component& parent, juce::Component& child)
{
    if (child.getParentComponent() != &parent)
        parent.addAndMakeVisible (child);
    else
        child.setVisible (true);
}
