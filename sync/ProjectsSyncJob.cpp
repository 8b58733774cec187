#include "sync/ProjectsSyncJob.h"

#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/JsonMembers.h"
#include "sync/UserSyncJob.h"

#include <optional>
#include "sync/ProjectsSyncResult.h"

namespace
{
    constexpr int statusOk = 200;
}

ProjectsSyncJob::ProjectsSyncJob (VolsnapPluginAudioProcessor& processor,
                                  const juce::String& name,
                                  SharedWorkers::ProjectLists::Clock::time_point sentAfter,
                                  const juce::String& pendingKeyToUse) :
    ProcessorJob (name, processor),
    pendingKey (pendingKeyToUse),
    lists (processor.sharedWork->projectLists),
    ask { {}, processor.instanceId, sentAfter }
{
}

juce::ThreadPoolJob::JobStatus ProjectsSyncJob::runJob()
{
    std::optional<ApiRequest> request;
    juce::uint64 login = 0;

    withProcessor ([&] (VolsnapPluginAudioProcessor& processor)
                   {
                       processor.pendingSyncs.started (pendingKey);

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

    const auto listAddress = apiUrl ("/projects");
    ask.key = UserSyncJob::sharingKey (listAddress, request->headers["Authorization"]);

    const auto list = lists->get (
        ask,
        [&]() -> std::shared_ptr<const std::optional<ProjectsSyncResult>>
        {
            const auto answer = request->get (listAddress).execute (&cancellation);

            // An exchange aborted because this instance goes away says nothing about the list.
            if (shouldExit())
                return nullptr;

            if (answer.status != statusOk)
                return std::make_shared<const std::optional<ProjectsSyncResult>>();

            return std::make_shared<const std::optional<ProjectsSyncResult>> (ProjectsSyncResult (answer.bodyAsString));
        },
        [this] { return shouldExit(); });

    if (list == nullptr || ! list->has_value())
        return jobHasFinished;

    // This instance's own result, sharing the list's document until a merge changes it.
    auto result = **list;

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
