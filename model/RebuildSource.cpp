/*
 * Keeps its own copy of one track's items for comparison; before record() and after forget()
 * nothing matches, not even empty items.
 */
#include "model/RebuildSource.h"

void RebuildSource::record (const juce::String& track, const nlohmann::json& items)
{
    recordedTrack = track;
    recordedItems = items;
}

void RebuildSource::forget()
{
    recordedTrack.clear();
    recordedItems.reset();
}

bool RebuildSource::isSameAs (const juce::String& track, const nlohmann::json& items) const
{
    return recordedItems.has_value() && recordedTrack == track && *recordedItems == items;
}
