#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The binding of an instance: the ids it is bound to and the account that bound them. */
struct BoundSelection
{
    juce::String projectId, versionId, trackId, userAccountId;
};

/**
    Keeps a copy of the session's binding that background threads may read.

    The session state tree belongs to the message thread. This listener copies the few
    properties the jobs need whenever they change on it (or the whole tree is replaced
    by a restore), under the lock the jobs read them with.
*/
class SelectionMirror : private juce::ValueTree::Listener
{
public:
    SelectionMirror (juce::ValueTree& stateToWatch, juce::CriticalSection& lockToUse);
    ~SelectionMirror() override;

    /** The binding as last seen on the message thread. Any thread. */
    BoundSelection get() const;

private:
    void update();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::ValueTree& state;
    juce::CriticalSection& lock;
    BoundSelection selection;
};
