#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "model/SelectionMirror.h"
#include "sync/MessageThreadCaller.h"

#include <functional>

/**
    The instance's binding as the session keeps it: the bound project, version and track with
    their titles and the account that bound them, the gallery's place and the picture archive,
    all properties of the session state tree.

    The tree belongs to the message thread, which is where every call but boundSelection()
    is made (or from a host thread holding the message manager's lock). The binding holds a
    reference to the instance's tree, never a copy: a restored session replaces the tree in
    place. Background threads read the binding through boundSelection(), a copy kept under
    the data lock.
*/
class SessionBinding
{
public:
    /** tellHost: tells the host that the session changed in a way no parameter shows. */
    SessionBinding (juce::ValueTree& state, juce::CriticalSection& dataLock, MessageThreadCaller& messageThread, std::function<void()> tellHost);

    /** The session state tree. Message thread. */
    juce::ValueTree& state() { return tree; }
    const juce::ValueTree& state() const { return tree; }

    /** The bound project, version, track and account. Any thread. */
    BoundSelection boundSelection() const { return mirror.get(); }

    /** Tells the host the session changed and advances the "dummy" edit marker. Message thread. */
    void markSessionChanged();

    /** Blanks a binding left without a track (identity, titles, gallery place, archive), as a
        logout does; carried out on the message thread. Any thread. */
    void clearIfNoTrack();

    /** Blanks the binding (identity, selection titles, image index, picture archive) of a state tree. */
    static void clearSessionBinding (juce::ValueTree& tree);

    /** The name the host gives the track this instance sits on, or empty. Message thread. */
    juce::String hostTrackName;

private:
    juce::ValueTree& tree;
    MessageThreadCaller& messageThread;
    const std::function<void()> tellHost;
    SelectionMirror mirror;

    JUCE_DECLARE_NON_COPYABLE (SessionBinding)
};
