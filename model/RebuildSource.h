#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>

/**
    The track and its items that the pictures were last rebuilt from.

    A sync round hands over a new projects document each time, mostly holding the same
    items: comparing them with these tells whether the round brought anything new for the
    track. Every member of every item counts (the pictures' ids, their files, descriptions,
    places and dates), so a change in any of them is seen; the items of other tracks are
    not looked at. Message thread.
*/
class RebuildSource
{
public:
    /** track: the bound project, version and track, as one key. */
    void record (const juce::String& track, const nlohmann::json& items);

    /** No rebuild counts as made from the catalogue any more (a restore or clearing replaced it). */
    void forget();

    bool isSameAs (const juce::String& track, const nlohmann::json& items) const;

private:
    juce::String recordedTrack;
    std::optional<nlohmann::json> recordedItems;
};
