#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

/**
    Read-only paths into the projects document.

    Lookups never add members: a member that is absent, null, or below something that
    is not an object reads as missing (nullptr).
*/
class ProjectsDocument
{
public:
    /** The member of an object, or nullptr when it is absent or null, or when the value is no object. */
    static const nlohmann::json* findMember (const nlohmann::json& object, const juce::String& name);

    /** The item of a picture among a track's items, or nullptr. The service keys items by
        item ids of their own, which need not be the picture's id: an item stored under the
        picture's id is taken first, else the item whose "id" member is the picture's id. */
    static const nlohmann::json* findPictureItem (const nlohmann::json& items, const juce::String& pictureId);

    /** "projects" / project / "versions" / version / "tracks" / track / "items", or nullptr. */
    static const nlohmann::json* findTrackItems (const nlohmann::json& projectsData,
                                                 const juce::String& projectId,
                                                 const juce::String& versionId,
                                                 const juce::String& trackId);
};
