#include "sync/ProjectsDocument.h"

const nlohmann::json* ProjectsDocument::findMember (const nlohmann::json& object, const juce::String& name)
{
    if (!object.is_object())
        return nullptr;

    const auto found = object.find (name.toStdString());

    if (found == object.end() || found->is_null())
        return nullptr;

    return &*found;
}

const nlohmann::json* ProjectsDocument::findPictureItem (const nlohmann::json& items, const juce::String& pictureId)
{
    if (const auto* keyed = findMember (items, pictureId))
        return keyed;

    if (!items.is_object())
        return nullptr;

    const auto wanted = pictureId.toStdString();

    for (const auto& item : items)
    {
        const auto* id = findMember (item, "id");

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

    for (const auto& name : {juce::String ("projects"),
                             projectId,
                             juce::String ("versions"),
                             versionId,
                             juce::String ("tracks"),
                             trackId,
                             juce::String ("items")})
    {
        node = findMember (*node, name);

        if (node == nullptr)
            return nullptr;
    }

    return node;
}
