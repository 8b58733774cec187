#include "ui/StateRefresh.h"

#include <utility>

StateRefresh::StateRefresh (juce::Component& componentToRefresh, StateView& viewToRefresh) :
    component (componentToRefresh), view (viewToRefresh)
{
}

void StateRefresh::postRepaint() { triggerAsyncUpdate(); }

void StateRefresh::postRefresh()
{
    layOut = true;
    triggerAsyncUpdate();
}

void StateRefresh::handleAsyncUpdate()
{
    // Taken first: a request made while the state is shown comes back after it.
    const auto withLayout = std::exchange (layOut, false);

    view.showState();
    component.repaint();

    if (withLayout)
        component.resized();
}
