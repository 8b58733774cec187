#pragma once

#include "sync/DecodedPictureCache.h"
#include "sync/PictureFile.h"

#include <map>
#include <set>

/**
    The picture tables of one processor, seen together.

    Holds references to the processor's tables (the caller holds the processor's data
    lock while it uses them) and keeps their invariant: a picture's content key (naming a
    file that decoded) is only ever stored with its file, and a picture is only ever removed
    from every keyed table at once. The decoded images are not the instance's: they go to
    the process's decoded-picture cache, by content key, to be decoded again when shown
    after the cache let them go.
*/
class PictureTables
{
public:
    using TextTable = std::map<juce::String, juce::String>;

    PictureTables (juce::StringArray& order,
                   TextTable& keys,
                   TextTable& descriptions,
                   TextTable& files,
                   DecodedPictureCache& decoded);

    bool hasImage (const juce::String& id) const { return keys.count (id) > 0; }
    int numImages() const { return static_cast<int> (keys.size()); }

    /** Stores a picture's file and its content key; its image, if it came decoded, goes to
        the decoded-picture cache. */
    void store (const juce::String& id, PictureFile picture);

    void describe (const juce::String& id, const juce::String& description) { descriptions[id] = description; }

    /** Removes every picture not among the kept ids from all keyed tables; returns how many went. */
    int removeAllExcept (const std::set<juce::String>& keptIds);

    /** Empties the order and every keyed table. */
    void clear();

    juce::StringArray& order;

    /** The content keys of the pictures whose files decoded (PictureFile::key). */
    TextTable& keys;
    TextTable& descriptions;
    TextTable& files;
    DecodedPictureCache& decoded;
};
