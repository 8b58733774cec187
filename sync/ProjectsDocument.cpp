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
