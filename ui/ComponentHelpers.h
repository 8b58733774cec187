#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/StateView.h"

/** Brings a component that is a StateView in line with the state, before it is drawn or laid out. */
inline void showStateOf (juce::Component& component)
{
    if (auto* view = dynamic_cast<StateView*> (&component))
        view->showState();
}

/**
    Shows the state, repaints the component and lays it out again, later on the message thread.

    The components call this from their state-tree notifications, where they must not touch
    widgets. The refresh is dropped if the component has been deleted by the time it runs
    (the editor can be closed at any moment).
*/
inline void postRefresh (juce::Component& component)
{
    juce::MessageManager::callAsync ([safeComponent = juce::Component::SafePointer<juce::Component> (&component)] {
        if (auto* alive = safeComponent.getComponent())
        {
            showStateOf (*alive);
            alive->repaint();
            alive->resized();
        }
    });
}

/**
    Shows the state and repaints the component later on the message thread, from a
    state-tree notification; dropped if the component has been deleted by then.
*/
inline void postRepaint (juce::Component& component)
{
    juce::MessageManager::callAsync ([safeComponent = juce::Component::SafePointer<juce::Component> (&component)] {
        if (auto* alive = safeComponent.getComponent())
        {
            showStateOf (*alive);
            alive->repaint();
        }
    });
}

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
