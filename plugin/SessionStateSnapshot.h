#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <mutex>

/**
    The session state tree as the threads other than the message thread see it.

    A host may ask for the state, or hand one back, from a thread of its own while its UI
    thread is busy, or even waits for that very thread: taking the message manager's lock
    there would wait for ever. The live tree belongs to the message thread; this publishes a
    frozen copy of it (FrozenStateTree) after every change, made from the last one property
    by property (whole only when the tree is replaced or its children change), sharing the
    archive's bytes with it. A reader takes the published copy under a short lock and writes
    it out without any: neither waits for the other, nor for what the other copies.

    A state handed over from another thread waits here until the message thread applies it;
    from the moment it is handed over it is what every other thread reads. Only the latest
    one waits: a state handed over before it would only be replaced by it, so it is dropped
    (a host that sets states faster than the message thread takes them holds one, not all
    of them), and one post at a time is on its way to apply it.
*/
class SessionStateSnapshot : private juce::ValueTree::Listener
{
public:
    using Apply = std::function<void (const juce::ValueTree&)>;

    /** live: the instance's state tree, held by reference (a restore replaces it in place);
        apply: makes the live tree take a state handed over. Message thread. */
    SessionStateSnapshot (juce::ValueTree& live, Apply apply);
    ~SessionStateSnapshot() override;

    /** The latest state, frozen: the live tree's, or the one handed over last. Nobody
        changes it; copy it to change it. Any thread. */
    std::shared_ptr<const juce::ValueTree> latest() const;

    /** Hands a state over for the live tree to take, in place of any handed over before
        that it has not taken yet. True when the caller is to post applyPosted(): no post is
        on its way yet. Any thread. */
    bool handOver (const juce::ValueTree& restored);

    /** Lets the live tree take the state handed over, if any (the message thread's own
        calls take it before they read or replace the live tree). Message thread. */
    void applyHandedOver();

    /** The post handOver() asked for: from here on, a state handed over asks for another.
        Message thread. */
    void applyPosted();

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { takeWhole(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { takeWhole(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { takeWhole(); }
    void valueTreeRedirected (juce::ValueTree&) override { takeWhole(); }

    /** The published state, while it follows the live tree; nullptr while a state handed
        over is still to replace the live tree (what the live tree goes through meanwhile is
        no state anyone asked for). */
    std::shared_ptr<const juce::ValueTree> followed() const;

    /** Publishes a state of the live tree, unless a state was handed over meanwhile. */
    void publish (juce::ValueTree frozen);

    /** Freezes the whole live tree again. */
    void takeWhole();

    juce::ValueTree& live;
    const Apply apply;

    mutable std::mutex lock;
    std::shared_ptr<const juce::ValueTree> published;
    juce::ValueTree handedOver;
    bool posted = false;
    int applying = 0; ///< states the live tree is taking now (one, unless taking one asks for the state)

    JUCE_DECLARE_NON_COPYABLE (SessionStateSnapshot)
};
