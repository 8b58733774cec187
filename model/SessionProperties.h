#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** The names of the session state tree's properties: the one list every part of the plug-in uses. */
namespace SessionProperties
{
    inline const juce::Identifier selectedProjectId { "selectedProjectId" };
    inline const juce::Identifier selectedProjectTitle { "selectedProjectTitle" };
    inline const juce::Identifier selectedVersionId { "selectedVersionId" };
    inline const juce::Identifier selectedVersionTitle { "selectedVersionTitle" };
    inline const juce::Identifier selectedTrackId { "selectedTrackId" };
    inline const juce::Identifier selectedTrackTitle { "selectedTrackTitle" };
    inline const juce::Identifier userAccountId { "userAccountId" };
    inline const juce::Identifier userId { "userId" };
    inline const juce::Identifier userEmail { "userEmail" };
    inline const juce::Identifier imageIndex { "imageIndex" };
    inline const juce::Identifier pictures { "pictures" };
    inline const juce::Identifier positions { "positions" };
    inline const juce::Identifier descriptions { "descriptions" };
    inline const juce::Identifier width { "width" };
    inline const juce::Identifier height { "height" };
    inline const juce::Identifier dummy { "dummy" };
    inline const juce::Identifier trigger { "trigger" };
    inline const juce::Identifier pluginVersion { "pluginVersion" };

    /** The value of "trigger" that announces a new projects document. */
    inline const juce::String projectsDataTrigger { "projects_data" };

    /** Reads a property as text, whatever type it holds (after a reload every scalar is text). */
    inline juce::String readText (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        return tree.getProperty (name, juce::String()).toString();
    }

    /** Reads a property as an integer, whatever type it holds: text as its leading decimal
        number (0 when it has none), a fraction cut towards zero, and anything beyond the int
        range held at the nearer end of it. A session chunk may carry any text at all. */
    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue);
}
