#pragma once

#include "sync/ProcessorJob.h"

/**
    Fetches the logged-in user's projects and stores them as the processor's projectsData.

    When the bound project is missing from the list it is fetched on its own and merged in.
    Nothing is done while the host plays or records, while nobody is logged in, or while the
    bound track belongs to another user; nothing is published when the login changed while
    the list was on its way.
*/
class ProjectsSyncJob : public ProcessorJob
{
public:
    ProjectsSyncJob (VolsnapPluginAudioProcessor& processor, const juce::String& name);

    JobStatus runJob() override;

private:
    static bool mayFetchProjects (VolsnapPluginAudioProcessor& processor);

    /** Lets the footer say why a sync the user may make does nothing while the host plays. */
    static void showPause (VolsnapPluginAudioProcessor& processor, bool paused);
};
