/*
 * Runs one sync in three gated visits to the instance: one to get the request and login, one to
 * read the bound project id, one to publish. The list request, and a second one for a bound
 * project the list lacks, run between the visits with the gate open to others.
 */
#include "sync/ProjectsSyncJob.h"

#include "net/ServiceUrls.h"
#include "sync/ProjectsSyncResult.h"

#include <optional>

namespace
{
    constexpr int statusOk = 200;
}

ProjectsSyncJob::ProjectsSyncJob (const JobContext& context,
                                  ProjectsSyncTarget& targetToUse,
                                  PendingSyncs& pendingSyncsToUse,
                                  const juce::String& name,
                                  SharedWorkers::ProjectLists::Clock::time_point sentAfter,
                                  const juce::String& pendingKeyToUse) :
    ProcessorJob (name, context),
    target (targetToUse),
    pendingSyncs (pendingSyncsToUse),
    pendingKey (pendingKeyToUse),
    lists (context.shared.projectLists),
    ask { {}, context.instanceId, sentAfter }
{
}

juce::ThreadPoolJob::JobStatus ProjectsSyncJob::runJob()
{
    std::optional<ProjectsSyncTarget::Start> start;

    whileReachable ([&] {
        pendingSyncs.started (pendingKey);
        start = target.beginProjectsSync();
    });

    if (! start.has_value())
        return jobHasFinished;

    const auto& request = start->request;
    const auto listAddress = apiUrl ("/projects");
    // Taken from the header of the request about to be sent, so a list is shared only between
    // instances sending the same login.
    ask.key = ProcessAnswers::keyFor (listAddress, request.headers["Authorization"]);

    const auto list = lists->get (
        ask,
        [&]() -> std::shared_ptr<const std::optional<ProjectsSyncResult>> {
            const auto answer = request.get (listAddress).execute (&cancellation);

            // An exchange aborted because this instance goes away says nothing about the list.
            if (shouldExit())
                return nullptr;

            // An empty optional is still a result: instances waiting for this fetch take the
            // failure instead of each asking again, as they would after nullptr.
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

    if (! whileReachable ([&] { projectId = target.boundProjectId(); }))
        return jobHasFinished;

    // False for an empty id or an unusable list, so those are published without a second request.
    if (result.lacksProject (projectId))
    {
        // The id stays one path segment: "a/b" is sent as "a%2Fb".
        const auto address = apiUrl ("/projects/" + juce::URL::addEscapeChars (projectId, true));
        result.mergeProject (projectId, request.get (address).execute (&cancellation));
    }

    // If the job was stopped during the second request, the gate check drops the result here.
    whileReachable ([&] { target.publishProjects (std::move (result), start->login); });
    return jobHasFinished;
}
