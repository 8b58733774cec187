#pragma once

#include "net/ApiRequest.h"
#include "sync/ProjectsSyncResult.h"

#include <optional>

/**
    What a projects sync needs from its instance and may publish there. Called only inside
    the job's gate, from the sync thread.
*/
class ProjectsSyncTarget
{
public:
    virtual ~ProjectsSyncTarget() = default;

    /** A sync about to fetch the list: its request and the login it is made for. */
    struct Start
    {
        ApiRequest request;
        juce::uint64 login = 0;
    };

    /** Whether the list may be fetched now: none while nobody is logged in, while the bound
        track belongs to another user, or while the host plays or records (which the
        instance notes, so that it can say why nothing happens). */
    virtual std::optional<Start> beginProjectsSync() = 0;

    /** The id of the bound project, or empty. */
    virtual juce::String boundProjectId() const = 0;

    /** Takes the result, unless another login is current by now. */
    virtual void publishProjects (ProjectsSyncResult result, juce::uint64 login) = 0;
};
