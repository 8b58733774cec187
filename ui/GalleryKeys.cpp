#include "ui/GalleryKeys.h"

#include "plugin/VolsnapPluginAudioProcessor.h"

bool GalleryKeys::step (VolsnapPluginAudioProcessor& processor, const juce::KeyPress& key)
{
    if (key == juce::KeyPress::leftKey)
    {
        processor.previousPicture();
        return true;
    }

    if (key == juce::KeyPress::rightKey)
    {
        processor.nextPicture();
        return true;
    }

    return false;
}
