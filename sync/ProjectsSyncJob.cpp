#include "sync/ProjectsSyncJob.h"

#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/JsonMembers.h"

#include <optional>
#include "sync/ProjectsSyncResult.h"

namespace
{
    constexpr int statusOk = 200;
}

ProjectsSyncJob::ProjectsSyncJob (VolsnapPluginAudioProcessor& processor, const juce::String& name) :
    ProcessorJob (name, processor)
{
}

juce::ThreadPoolJob::JobStatus ProjectsSyncJob::runJob()
{
    std::optional<ApiRequest> request;
    juce::uint64 login = 0;

    withProcessor ([&] (VolsnapPluginAudioProcessor& processor)
                   {
                       processor.pendingSyncs.started (getJobName());

                       const juce::ScopedLock lock (processor.dataLock);
                       const bool mayFetch = mayFetchProjects (processor);
                       const bool playing = processor.transport.isPlaying();
                       showPause (processor, mayFetch && playing);

                       if (mayFetch && ! playing)
                       {
                           login = processor.currentLogin();
                           request.emplace (processor.copyRequestTemplate());
                       }
                   });

    if (! request.has_value())
        return jobHasFinished;

    const auto list = request->get (apiUrl ("/projects")).execute (&cancellation);

    if (list.status != statusOk)
        return jobHasFinished;

    ProjectsSyncResult result (list.bodyAsString);

    // The binding is read after the list arrived, so a choice made meanwhile counts.
    juce::String projectId;

    if (! withProcessor ([&] (VolsnapPluginAudioProcessor& processor)
                         { projectId = processor.boundSelection().projectId; }))
        return jobHasFinished;

    if (result.lacksProject (projectId))
    {
        const auto address = apiUrl ("/projects/" + juce::URL::addEscapeChars (projectId, true));
        result.mergeProject (projectId, request->get (address).execute (&cancellation));
    }

    withProcessor ([&] (VolsnapPluginAudioProcessor& processor)
                   {
                       const juce::ScopedLock lock (processor.dataLock);

                       // The user logged out or another login came meanwhile: these projects
                       // are not the current user's.
                       if (processor.currentLogin() == login)
                           result.publishTo (processor);
                   });

    return jobHasFinished;
}

void ProjectsSyncJob::showPause (VolsnapPluginAudioProcessor& processor, bool paused)
{
    {
        const juce::ScopedLock lock (processor.dataLock);

        if (processor.syncPausedWhilePlaying == paused)
            return;

        processor.syncPausedWhilePlaying = paused;
    }

    processor.triggerRefresh();
}

bool ProjectsSyncJob::mayFetchProjects (VolsnapPluginAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.dataLock);
    const auto& status = JsonMembers::read (processor.sessionStatus, "status");
    return JsonMembers::isTrue (status, "logged") && ! JsonMembers::isTrue (status, "fromAnotherUser");
}
