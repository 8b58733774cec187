#pragma once

/**
    A component that shows the processor's state through its children.

    showState() brings the children in line with that state: which are visible, their texts,
    whether they are enabled, and what the component asks of the processor for what it shows
    (a popup's request, a picture's full size). It runs when the component is built and
    whenever the session state tree changes (through its StateRefresh), never from paint() or
    resized(): a window that is covered, minimised or never painted must still act on the
    state. paint() then draws with what showState() set, and resized() lays it out.

    Message thread only. It is called after every change of the tree (once for changes that
    come together), in every instance: it must stay cheap, must not wait on the network, and
    must not write the state tree with values that differ each time (the write would call it
    again, for ever).
*/
class StateView
{
public:
    virtual ~StateView();

    virtual void showState() = 0;
};
