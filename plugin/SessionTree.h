#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The instance's session state tree, which the host saves and restores.

    In place of juce::AudioProcessorValueTreeState, which the plug-in needs nothing of (its one
    parameter is not part of the session) and whose timer would wake the process two to twenty
    times a second for as long as the instance lives, also with its editor closed.

    Message thread, as a ValueTree.
*/
struct SessionTree
{
    juce::ValueTree state;

    /** Takes the restored tree in place of the current one; the tree's listeners follow it
        (they hear valueTreeRedirected). */
    void replaceState (const juce::ValueTree& restored) { state = restored; }
};
