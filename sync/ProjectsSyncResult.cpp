#include "sync/ProjectsSyncResult.h"

#include "sync/JsonMembers.h"
#include "net/JsonText.h"

namespace
{
    constexpr int statusOk = 200;
    const std::string projectsKey = "projects";
}

ProjectsSyncResult::ProjectsSyncResult (const juce::String& listBody) :
    document (std::make_shared<const nlohmann::json> (JsonText::parse (listBody)))
{
    listIsUsable = hasUsableShape (*document);

    // Until a missing project says otherwise, a usable list is a complete sync.
    notFound = ! listIsUsable;
    synced = listIsUsable;
}

bool ProjectsSyncResult::hasUsableShape (const nlohmann::json& value)
{
    // Anything else is treated like a body that is not JSON at all, so that no reader of
    // the stored document ever meets "projects" of another type than an object.
    if (value.is_discarded() || ! value.is_object())
        return false;

    const auto& projects = JsonMembers::read (value, projectsKey);
    return projects.is_null() || projects.is_object();
}

bool ProjectsSyncResult::lacksProject (const juce::String& projectId) const
{
    if (! listIsUsable || projectId.isEmpty())
        return false;

    return JsonMembers::read (JsonMembers::read (*document, projectsKey), projectId.toStdString()).is_null();
}

std::string ProjectsSyncResult::pointerToken (const juce::String& projectId)
{
    return projectId.replace ("~", "~0").replace ("/", "~1").toStdString();
}

void ProjectsSyncResult::mergeProject (const juce::String& projectId, const ApiResponse& projectAnswer)
{
    jassert (lacksProject (projectId));

    // Not found, or no answer: the list stands as it is, without a sync time.
    if (projectAnswer.status != statusOk)
    {
        notFound.reset();
        synced = false;
        return;
    }

    auto project = JsonText::parse (projectAnswer.bodyAsString);

    if (project.is_discarded() || ! project.is_object())
    {
        notFound = true;
        synced = false;
        return;
    }

    // The shared list stays as it is: the merge goes into a copy, which replaces it only
    // when the patch applies.
    auto merged = *document;

    // The patch gets a parent to add to.
    if (! JsonMembers::read (merged, projectsKey).is_object())
        merged[projectsKey] = nlohmann::json::object();

    // Built as a value, with the id escaped as a pointer token: the id comes from the
    // session, and pasted into JSON text it could reshape the patch.
    auto patch = nlohmann::json::array ({ { { "op", "add" },
                                            { "path", "/" + projectsKey + "/" + pointerToken (projectId) },
                                            { "value", std::move (project) } } });

    try
    {
        merged.patch_inplace (patch);
        document = std::make_shared<const nlohmann::json> (std::move (merged));
        notFound = false;
    }
    catch (const nlohmann::json::exception&)
    {
        notFound = true;
        synced = false;
    }
}

void ProjectsSyncResult::swapDocumentInto (std::shared_ptr<const nlohmann::json>& current)
{
    if (listIsUsable)
        std::swap (current, document);
}
