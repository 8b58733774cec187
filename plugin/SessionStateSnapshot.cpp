/*
 * Mirrors the live tree into latest through listener callbacks while no state is queued; otherwise
 * latest holds the newest queued state and the callbacks leave it alone. applyQueued drains the
 * queue into the live tree, then copies the result back. The lock guards latest and queued, not
 * the live tree.
 */
#include "plugin/SessionStateSnapshot.h"

SessionStateSnapshot::SessionStateSnapshot (juce::ValueTree& liveTree) :
    live (liveTree), latest (liveTree.createCopy())
{
    live.addListener (this);
}

SessionStateSnapshot::~SessionStateSnapshot() { live.removeListener (this); }

juce::ValueTree SessionStateSnapshot::copy() const
{
    const juce::ScopedLock scopedLock (lock);
    return latest.createCopy();
}

void SessionStateSnapshot::queue (const juce::ValueTree& restored)
{
    // ValueTree copies share their data, so latest needs a tree of its own, apart from the one
    // handed to apply.
    auto copy = restored.createCopy();
    const juce::ScopedLock scopedLock (lock);
    queued.push_back (restored);
    latest = std::move (copy);
}

void SessionStateSnapshot::applyQueued (const std::function<void (const juce::ValueTree&)>& apply)
{
    auto appliedAny = false;

    for (;;)
    {
        juce::ValueTree next;

        {
            const juce::ScopedLock scopedLock (lock);

            if (queued.empty())
                break;

            next = queued.front();
        }

        // Still queued while it is applied: what the live tree goes through meanwhile is
        // no state anyone asked for.
        apply (next);
        appliedAny = true;

        const juce::ScopedLock scopedLock (lock);
        // Still the state just applied, since queue() only adds at the back.
        queued.pop_front();
    }

    // The live tree's listeners may have changed it further as it took the state.
    if (appliedAny)
        takeWhole();
}

void SessionStateSnapshot::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != live)
    {
        takeWhole();
        return;
    }

    const juce::ScopedLock scopedLock (lock);

    if (! queued.empty())
        return;

    if (const auto* value = live.getPropertyPointer (property))
        latest.setProperty (property, *value, nullptr);
    else
        latest.removeProperty (property, nullptr);
}

void SessionStateSnapshot::takeWhole()
{
    auto copy = live.createCopy();
    const juce::ScopedLock scopedLock (lock);

    // A state queued since the copy was made wins over it.
    if (queued.empty())
        latest = std::move (copy);
}
