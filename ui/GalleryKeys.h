#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PictureModel;

/** The keys that work anywhere in the gallery, the picture and its controls alike. */
namespace GalleryKeys
{
    /** Left steps to the previous picture, Right to the next; true when the key was one of them. */
    bool step (PictureModel& pictures, const juce::KeyPress& key);
}
