#pragma once

#include "plugin/SharedWorkers.h"
#include "sync/ProcessorJob.h"

/**
    Fetches the logged-in user's projects and stores them as the processor's projectsData.

    When the bound project is missing from the list it is fetched on its own and merged in.
    Nothing is done while the host plays or records, while nobody is logged in, or while the
    bound track belongs to another user; nothing is published when the login changed while
    the list was on its way.

    The list, parsed once, is shared with the other instances of the process that hold the
    same token (SharedFetch); the request for a missing bound project is each instance's own.
*/
class ProjectsSyncJob : public ProcessorJob
{
public:
    /** sentAfter: the oldest request whose list will do. pendingKey: the job's key in the
        processor's pendingSyncs. */
    ProjectsSyncJob (VolsnapPluginAudioProcessor& processor,
                     const juce::String& name,
                     SharedWorkers::ProjectLists::Clock::time_point sentAfter,
                     const juce::String& pendingKey);

    JobStatus runJob() override;

private:
    static bool mayFetchProjects (VolsnapPluginAudioProcessor& processor);

    /** Lets the footer say why a sync the user may make does nothing while the host plays. */
    static void showPause (VolsnapPluginAudioProcessor& processor, bool paused);

    const juce::String pendingKey;
    const std::shared_ptr<SharedWorkers::ProjectLists> lists;
    SharedWorkers::ProjectLists::Ask ask;
};
