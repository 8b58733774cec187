/*
 * Guards and sends a track creation: create() asks check() for a verdict, reads the bound version
 * from the session tree and hands the request to the runner, whose completion calls onCreated.
 */
#include "model/TrackCreator.h"

#include "model/SessionProperties.h"
#include "sync/TrackCreationRequest.h"

namespace
{
    // Also the key by which isCreating() finds the job that create() started, so both must use
    // this one name.
    constexpr const char* jobName = "Track creation";
}

TrackCreator::TrackCreator (AccountSession& accountToUse, SessionBinding& bindingToUse, RequestRunner& requestsToUse, std::function<void()> onCreatedToUse) :
    account (accountToUse), binding (bindingToUse), requests (requestsToUse), onCreated (std::move (onCreatedToUse))
{
}

TrackCreator::TrackCreation TrackCreator::check (const juce::String& title) const
{
    if (! account.isLoggedIn())
        return TrackCreation::notLoggedIn;

    if (account.isAnotherUsersTrack())
        return TrackCreation::anotherUsersTrack;

    const auto& state = binding.state();

    // The first obstacle met is the one reported: with neither a version nor a title, the answer
    // is noVersionChosen.
    if (SessionProperties::readText (state, SessionProperties::selectedProjectId).isEmpty()
        || SessionProperties::readText (state, SessionProperties::selectedVersionId).isEmpty())
        return TrackCreation::noVersionChosen;

    if (title.trim().isEmpty())
        return TrackCreation::noTitle;

    if (isCreating())
        return TrackCreation::alreadyCreating;

    return TrackCreation::possible;
}

TrackCreator::TrackCreation TrackCreator::create (const juce::String& title)
{
    const auto verdict = check (title);

    if (verdict != TrackCreation::possible)
        return verdict;

    const auto versionId = SessionProperties::readText (binding.state(), SessionProperties::selectedVersionId);

    // The request is built here, before the job runs, so the job never reads the session tree,
    // which belongs to the message thread.
    requests.run (jobName,
                  [this, request = TrackCreationRequest::make (account.copyRequestTemplate(), versionId, title)] (
                      RequestCancellation& cancellation) mutable -> RequestJob::Completion {
                      // Without success the completion is empty, so onCreated is not called.
                      if (! TrackCreationRequest::succeeded (request.execute (&cancellation)))
                          return {};

                      return [this] { onCreated(); };
                  });

    return verdict;
}

bool TrackCreator::isCreating() const
{
    return requests.isPending (jobName);
}
