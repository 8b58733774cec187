/*
 * Walks the projects JSON one member at a time, each named step going through the same lookup,
 * which turns absent and null alike into nullptr. The pointers returned lead into the caller's
 * document, so they hold only while it lives unchanged.
 */
#include "sync/ProjectsDocument.h"

#include "sync/JsonMembers.h"

const nlohmann::json* ProjectsDocument::findMember (const nlohmann::json& object, const juce::String& name)
{
    const auto& member = JsonMembers::read (object, name.toStdString());
    return member.is_null() ? nullptr : &member;
}

const nlohmann::json* ProjectsDocument::findPictureItem (const nlohmann::json& items, const juce::String& pictureId)
{
    if (const auto* keyed = findMember (items, pictureId))
        return keyed;

    // An array would also iterate, so without this its elements would be tried as items.
    if (! items.is_object())
        return nullptr;

    const auto wanted = pictureId.toStdString();

    for (const auto& item : items)
    {
        const auto* id = findMember (item, "id");

        // The type is checked first because get_ref throws on a value that is not a string; an
        // item with a numeric id is skipped.
        if (id != nullptr && id->is_string() && id->get_ref<const std::string&>() == wanted)
            return &item;
    }

    return nullptr;
}

const nlohmann::json* ProjectsDocument::findTrackItems (const nlohmann::json& projectsData,
                                                        const juce::String& projectId,
                                                        const juce::String& versionId,
                                                        const juce::String& trackId)
{
    const nlohmann::json* node = &projectsData;

    for (const auto& name : { juce::String ("projects"),
                              projectId,
                              juce::String ("versions"),
                              versionId,
                              juce::String ("tracks"),
                              trackId,
                              juce::String ("items") })
    {
        node = findMember (*node, name);

        if (node == nullptr)
            return nullptr;
    }

    return node;
}
