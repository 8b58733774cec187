/*
 * Turns Left and Right, pressed without modifier keys, into picture steps and leaves other keys
 * unclaimed.
 */
#include "ui/GalleryKeys.h"

#include "model/PictureModel.h"

bool GalleryKeys::step (PictureModel& pictures, const juce::KeyPress& key)
{
    if (key == juce::KeyPress::leftKey)
    {
        pictures.previous();
        return true;
    }

    if (key == juce::KeyPress::rightKey)
    {
        pictures.next();
        return true;
    }

    return false;
}
