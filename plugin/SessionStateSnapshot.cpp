#include "plugin/SessionStateSnapshot.h"

#include "plugin/FrozenStateTree.h"

#include <utility>

SessionStateSnapshot::SessionStateSnapshot (juce::ValueTree& liveTree, Apply applyState) :
    live (liveTree),
    apply (std::move (applyState)),
    published (std::make_shared<const juce::ValueTree> (FrozenStateTree::freeze (liveTree)))
{
    live.addListener (this);
}

SessionStateSnapshot::~SessionStateSnapshot() { live.removeListener (this); }

std::shared_ptr<const juce::ValueTree> SessionStateSnapshot::latest() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return published;
}

bool SessionStateSnapshot::handOver (const juce::ValueTree& restored)
{
    // Frozen before the lock is taken: this copies the archive's bytes, unless the state
    // holds the very ones already published.
    auto frozen = std::make_shared<const juce::ValueTree> (FrozenStateTree::freeze (restored, *latest()));

    // What this replaces goes once the lock is let go.
    juce::ValueTree dropped;
    std::shared_ptr<const juce::ValueTree> replaced;
    const std::lock_guard<std::mutex> guard (lock);
    dropped = std::exchange (handedOver, restored);
    replaced = std::exchange (published, std::move (frozen));
    return ! std::exchange (posted, true);
}

void SessionStateSnapshot::applyPosted()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        posted = false;
    }

    applyHandedOver();
}

void SessionStateSnapshot::applyHandedOver()
{
    auto appliedAny = false;

    for (;;)
    {
        juce::ValueTree next;

        {
            const std::lock_guard<std::mutex> guard (lock);
            next = std::exchange (handedOver, juce::ValueTree());

            if (! next.isValid())
                break;

            ++applying;
        }

        // However taking it ends, the snapshot follows the live tree again afterwards.
        const juce::ScopeGuard applied { [this] {
            const std::lock_guard<std::mutex> guard (lock);
            --applying;
        } };

        apply (next);
        appliedAny = true;
    }

    // The live tree's listeners may have changed it further as it took the state.
    if (appliedAny)
        takeWhole();
}

std::shared_ptr<const juce::ValueTree> SessionStateSnapshot::followed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return handedOver.isValid() || applying > 0 ? nullptr : published;
}

void SessionStateSnapshot::publish (juce::ValueTree frozen)
{
    auto next = std::make_shared<const juce::ValueTree> (std::move (frozen));
    std::shared_ptr<const juce::ValueTree> replaced;
    const std::lock_guard<std::mutex> guard (lock);

    if (! handedOver.isValid() && applying == 0)
        replaced = std::exchange (published, std::move (next));
}

void SessionStateSnapshot::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != live)
    {
        takeWhole();
        return;
    }

    const auto current = followed();

    if (current == nullptr)
        return;

    // Every other value is shared with the state published before.
    auto next = current->createCopy();

    if (const auto* value = live.getPropertyPointer (property))
        next.setProperty (property, FrozenStateTree::freeze (*value), nullptr);
    else
        next.removeProperty (property, nullptr);

    publish (std::move (next));
}

void SessionStateSnapshot::takeWhole()
{
    if (const auto current = followed())
        publish (FrozenStateTree::freeze (live, *current));
}
