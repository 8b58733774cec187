#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "sync/MessageThreadCaller.h"

/**
    The signal the editor's components listen for: the session tree's "trigger" property.

    Every model announces its changes here. Setting the property is carried out on the
    message thread (the tree belongs to it), through the instance's caller, which batches
    the posts of many instances and drops them once the instance is gone. One property for
    every model, rather than a broadcaster each: a change posts once per instance, not once
    per model and instance.
*/
class ChangeSignal
{
public:
    /** state: the instance's state tree, held by reference, as a restore replaces it in place. */
    ChangeSignal (juce::ValueTree& state, MessageThreadCaller& messageThread);

    /** Sets "trigger" to a fresh random number, so every listener re-reads. Any thread. */
    void announce();

    /** Sets "trigger" to that value (a listener may tell what changed by it). Any thread. */
    void announce (const juce::var& value);

private:
    juce::ValueTree& state;
    MessageThreadCaller& messageThread;

    JUCE_DECLARE_NON_COPYABLE (ChangeSignal)
};
