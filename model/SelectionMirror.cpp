/*
 * Copies four ids from the session tree into a struct under a lock, so get can serve other threads
 * without touching the tree. Tree callbacks trigger update, which rereads all four.
 */
#include "model/SelectionMirror.h"

#include "model/SessionProperties.h"

SelectionMirror::SelectionMirror (juce::ValueTree& stateToWatch, juce::CriticalSection& lockToUse) :
    state (stateToWatch), lock (lockToUse)
{
    state.addListener (this);
    // The listener hears only later changes, so the values already in the tree are copied here.
    update();
}

SelectionMirror::~SelectionMirror()
{
    state.removeListener (this);
}

BoundSelection SelectionMirror::get() const
{
    const juce::ScopedLock scopedLock (lock);
    return selection;
}

void SelectionMirror::update()
{
    using namespace SessionProperties;

    // Read before locking, so readers wait only for the move.
    BoundSelection current { readText (state, selectedProjectId), readText (state, selectedVersionId),
                             readText (state, selectedTrackId), readText (state, userAccountId) };

    const juce::ScopedLock scopedLock (lock);
    selection = std::move (current);
}

void SelectionMirror::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    using namespace SessionProperties;

    if (property == selectedProjectId || property == selectedVersionId || property == selectedTrackId
        || property == userAccountId)
        update();
}

void SelectionMirror::valueTreeRedirected (juce::ValueTree&)
{
    update();
}
