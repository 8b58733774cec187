#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "net/ApiResponse.h"

class VolsnapPluginAudioProcessor;

/**
    The outcome of one projects sync, worked out without any lock and published in one step.

    Parsing and merging happen here, on the job's thread, so that dataLock is only held
    for the moment it takes to move the finished document into the processor.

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

    /** Writes the outcome into the processor and announces it. Caller holds dataLock.
        The replaced document is kept here, so it is freed after the lock is released. */
    void publishTo (VolsnapPluginAudioProcessor& processor);

    /** The project id as one JSON-pointer token ("~" and "/" escaped). */
    static std::string pointerToken (const juce::String& projectId);

private:
    static bool hasUsableShape (const nlohmann::json& document);

    std::shared_ptr<const nlohmann::json> document;
    bool listIsUsable = false;

    /** The new value of "selectedProjectNotFound"; none leaves it as it is. */
    std::optional<bool> projectNotFound;

    /** Whether this counts as a successful sync for lastSyncTime. */
    bool synced = false;
};
