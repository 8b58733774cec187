/*
 * Tests for a key and adds it under one lock, so two threads cannot both be told to queue the same
 * sync.
 */
#include "sync/PendingSyncs.h"

bool PendingSyncs::add (const juce::String& key)
{
    const juce::ScopedLock scopedLock (lock);
    return waiting.addIfNotAlreadyThere (key);
}

void PendingSyncs::started (const juce::String& key)
{
    const juce::ScopedLock scopedLock (lock);
    waiting.removeString (key);
}
