#pragma once

#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/PictureFile.h"

/**
    What a processor holds of a picture, seen from a test: its file decoded here (an instance
    keeps files, and its gallery has the shown ones decoded on demand), and the ids of the
    pictures whose files decoded.
*/
namespace HeldPictures
{
    /** The picture a processor keeps the file of, decoded; invalid when it keeps none. */
    inline juce::Image decodedPictureOf (VolsnapPluginAudioProcessor& processor, const juce::String& id)
    {
        juce::String file;

        {
            const juce::ScopedLock lock (processor.dataLock);

            if (processor.pictureKeys.count (id) == 0 || processor.pictureFiles.count (id) == 0)
                return {};

            file = processor.pictureFiles.at (id);
        }

        const auto picture = PictureFile::fromBase64 (file);
        return picture.has_value() ? picture->image : juce::Image();
    }

    /** The ids of the pictures whose files decoded, in id order. */
    inline juce::StringArray idsOf (VolsnapPluginAudioProcessor& processor)
    {
        const juce::ScopedLock lock (processor.dataLock);
        juce::StringArray ids;

        for (const auto& [id, key] : processor.pictureKeys)
            ids.add (id);

        return ids;
    }
}
