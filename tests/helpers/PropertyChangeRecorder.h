#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** Listens to a state tree and records which properties changed, and whether every
    notification came on the message thread. */
class PropertyChangeRecorder : private juce::ValueTree::Listener
{
public:
    explicit PropertyChangeRecorder (juce::ValueTree& treeToWatch) :
        tree (treeToWatch)
    {
        tree.addListener (this);
    }

    ~PropertyChangeRecorder() override
    {
        tree.removeListener (this);
    }

    /** How often the named property was reported as changed. */
    int changesOf (const juce::Identifier& name) const
    {
        const juce::ScopedLock lock (mutex);
        return static_cast<int> (std::count (changed.begin(), changed.end(), name));
    }

    /** Every reported change so far, in the order they came. */
    std::vector<juce::Identifier> changes() const
    {
        const juce::ScopedLock lock (mutex);
        return changed;
    }

    bool allOnMessageThread() const { return onlyMessageThread; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            onlyMessageThread = false;

        const juce::ScopedLock lock (mutex);
        changed.push_back (property);
    }

    juce::ValueTree& tree;
    juce::CriticalSection mutex;
    std::vector<juce::Identifier> changed;
    std::atomic<bool> onlyMessageThread { true };
};
