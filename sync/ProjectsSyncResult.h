#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "net/ApiResponse.h"

/**
    The outcome of one projects sync, worked out without any lock and published in one step.

    Parsing and merging happen here, on the job's thread, so that the instance's lock is only
    held for the moment it takes to move the finished document into the catalogue.

    The document is never changed in place: copies of a result share it, so every instance
    that takes the same answer publishes the same document without copying it, and a merge
    makes a new one for the instance that needs it.
*/
class ProjectsSyncResult
{
public:
    /** Parses the body of a list answer (status 200). */
    explicit ProjectsSyncResult (const juce::String& listBody);

    /** True when a project is bound and the list has no project under its id. */
    bool lacksProject (const juce::String& projectId) const;

    /** Places the one-project answer under the id; any status but 200 leaves everything as it is. */
    void mergeProject (const juce::String& projectId, const ApiResponse& projectAnswer);

    /** The new value of "selectedProjectNotFound"; none leaves it as it is. */
    std::optional<bool> projectNotFound() const { return notFound; }

    /** Whether this counts as a successful sync for the time of the last sync. */
    bool isSynced() const { return synced; }

    /** Puts the document in place of `current` when the list is usable. The replaced one is
        kept here, so that it is freed with this result, after any lock is released. */
    void swapDocumentInto (std::shared_ptr<const nlohmann::json>& current);

    /** The project id as one JSON-pointer token ("~" and "/" escaped). */
    static std::string pointerToken (const juce::String& projectId);

private:
    static bool hasUsableShape (const nlohmann::json& document);

    std::shared_ptr<const nlohmann::json> document;
    bool listIsUsable = false;

    std::optional<bool> notFound;
    bool synced = false;
};
