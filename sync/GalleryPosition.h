#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

/**
    Where the gallery stands among the pictures it can show.

    The gallery shows only pictures that have an image (a file that decoded; images maps
    their ids to their content keys): a picture whose file failed stays
    in the gallery order but is passed over. "imageIndex" names a place in that order; the
    picture shown for it is the first one with an image at or after that place, wrapping
    around. A place outside the order (whatever number a session carried) shows the first
    picture. Images the order does not list (a damaged archive) follow the ordered ones, in
    id order, so every picture with an image can be reached.

    The counter, the shown picture, its date and description and both steppers all read
    one of these, so they always agree.
*/
class GalleryPosition
{
public:
    GalleryPosition (const juce::StringArray& order,
                     const std::map<juce::String, juce::String>& images,
                     int storedIndex);

    /** Whether no picture can be shown. */
    bool isEmpty() const { return shown.empty(); }

    /** How many pictures can be shown. */
    int count() const { return static_cast<int> (shown.size()); }

    /** The place of the shown picture among them, from 1; 0 when there is none. */
    int number() const { return isEmpty() ? 0 : current + 1; }

    /** The id of the shown picture, or empty when there is none. */
    juce::String pictureId() const;

    /** The "imageIndex" of the shown picture, of the next one and of the previous one,
        wrapping around at both ends; 0 when there is none. */
    int index() const;
    int indexOfNext() const;
    int indexOfPrevious() const;

private:
    struct Entry
    {
        int index;
        juce::String id;
    };

    int indexAt (int place) const;

    /** The pictures that can be shown, in gallery order, each id once. */
    std::vector<Entry> shown;

    /** The place in shown of the picture shown. */
    int current = 0;
};
