#pragma once

#include "sync/PendingSyncs.h"
#include "sync/ProcessorJob.h"
#include "sync/ProjectsSyncTarget.h"
#include "sync/SharedWorkers.h"

/**
    Fetches the logged-in user's projects and hands them to its instance (ProjectsSyncTarget).

    When the bound project is missing from the list it is fetched on its own and merged in.
    Nothing is fetched when the instance says the list may not be fetched now (logged out,
    another user's track, the host playing); nothing is published when the login changed
    while the list was on its way.

    The list, parsed once, is shared with the other instances of the process that hold the
    same token (SharedFetch); the request for a missing bound project is each instance's own.
*/
class ProjectsSyncJob : public ProcessorJob
{
public:
    /** sentAfter: the oldest request whose list will do. pendingKey: the job's key in the
        instance's pending syncs. */
    ProjectsSyncJob (const JobContext& context,
                     ProjectsSyncTarget& target,
                     PendingSyncs& pendingSyncs,
                     const juce::String& name,
                     SharedWorkers::ProjectLists::Clock::time_point sentAfter,
                     const juce::String& pendingKey);

    JobStatus runJob() override;

private:
    ProjectsSyncTarget& target;
    PendingSyncs& pendingSyncs;
    const juce::String pendingKey;
    const std::shared_ptr<SharedWorkers::ProjectLists> lists;
    SharedWorkers::ProjectLists::Ask ask;
};
