#pragma once

#include "sync/PictureFile.h"

#include <map>
#include <set>

/**
    The picture tables of one processor, seen together.

    Holds references to the processor's tables (the caller holds the processor's data
    lock while it uses them) and keeps their invariant: an image is only ever stored
    with its file, and a picture is only ever removed from every keyed table at once.
*/
class PictureTables
{
public:
    using ImageTable = std::map<juce::String, juce::Image>;
    using TextTable = std::map<juce::String, juce::String>;

    PictureTables (juce::StringArray& order,
                   ImageTable& images,
                   TextTable& descriptions,
                   TextTable& files);

    bool hasImage (const juce::String& id) const { return images.count (id) > 0; }
    int numImages() const { return static_cast<int> (images.size()); }

    /** Stores a picture's image and its file. */
    void store (const juce::String& id, PictureFile picture);

    void describe (const juce::String& id, const juce::String& description) { descriptions[id] = description; }

    /** Removes every picture not among the kept ids from all keyed tables; returns how many went. */
    int removeAllExcept (const std::set<juce::String>& keptIds);

    /** Empties the order and every keyed table. */
    void clear();

    juce::StringArray& order;
    ImageTable& images;
    TextTable& descriptions;
    TextTable& files;
};
