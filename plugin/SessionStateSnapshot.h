#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <deque>
#include <functional>

/**
    The session state tree as the threads other than the message thread see it.

    A host may ask for the state, or hand one back, from a thread of its own while its UI
    thread is busy, or even waits for that very thread: taking the message manager's lock
    there would wait for ever. The live tree belongs to the message thread; this keeps a copy
    of it that follows every change of the live tree property by property (a whole copy only
    when the tree is replaced or its children change), and that other threads read under a
    short lock.

    A state handed over from another thread waits here, in order, until the message thread
    applies it; from the moment it is queued it is what every other thread reads.
*/
class SessionStateSnapshot : private juce::ValueTree::Listener
{
public:
    /** live: the instance's state tree, held by reference (a restore replaces it in place).
        Message thread. */
    explicit SessionStateSnapshot (juce::ValueTree& live);
    ~SessionStateSnapshot() override;

    /** A copy of the latest state: the live tree's, or the last one queued. Any thread. */
    juce::ValueTree copy() const;

    /** Queues a state for the live tree to take. Any thread. */
    void queue (const juce::ValueTree& restored);

    /** Hands each queued state to apply, oldest first; then follows the live tree again.
        Message thread. */
    void applyQueued (const std::function<void (const juce::ValueTree&)>& apply);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { takeWhole(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { takeWhole(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { takeWhole(); }
    void valueTreeRedirected (juce::ValueTree&) override { takeWhole(); }

    /** Copies the whole live tree, unless a queued state is still to replace it. */
    void takeWhole();

    juce::ValueTree& live;

    mutable juce::CriticalSection lock;
    juce::ValueTree latest;
    std::deque<juce::ValueTree> queued;

    JUCE_DECLARE_NON_COPYABLE (SessionStateSnapshot)
};
