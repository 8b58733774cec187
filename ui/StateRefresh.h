#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/StateView.h"

/**
    Shows the state in a component later on the message thread, once for however many
    changes of the state asked for it meanwhile.

    The components ask from their state-tree notifications, where they must not touch
    widgets. A change often comes with others (a rebuild that stores the picture archive
    sets several properties and announces itself): each would otherwise bring the component
    in line again, with the same result each time, while the host waits behind them. Whatever
    is asked while the refresh waits joins it; what is asked while it runs (showState() may
    write the tree) is refreshed again after it. Dropped with the component (the editor can
    be closed at any moment).
*/
class StateRefresh : private juce::AsyncUpdater
{
public:
    /** view: the component itself, as the state view it is. */
    StateRefresh (juce::Component& component, StateView& view);

    /** Shows the state and repaints the component. Message thread. */
    void postRepaint();

    /** The same, and lays the component out again. Message thread. */
    void postRefresh();

private:
    void handleAsyncUpdate() override;

    juce::Component& component;
    StateView& view;
    bool layOut = false;

    JUCE_DECLARE_NON_COPYABLE (StateRefresh)
};
