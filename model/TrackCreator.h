#pragma once

#include <juce_core/juce_core.h>

#include "model/AccountSession.h"
#include "model/SessionBinding.h"
#include "sync/RequestRunner.h"

#include <functional>

/**
    Adds a track to the bound version at the user's request.

    Message thread: the request itself runs on the request pool, and its answer comes back
    to the message thread only while the instance lives.
*/
class TrackCreator
{
public:
    /** Whether a track can be created now, or why not. */
    enum class TrackCreation
    {
        possible,
        notLoggedIn,
        anotherUsersTrack,
        noTitle,
        noVersionChosen,
        alreadyCreating
    };

    /** onCreated: what to do once the service made the track (sync at once). */
    TrackCreator (AccountSession& account, SessionBinding& binding, RequestRunner& requests, std::function<void()> onCreated);

    /** Whether a track with that title can be created now; a title of blanks is no title. */
    TrackCreation check (const juce::String& title) const;

    /** Asks the service, in the background, to add a track with that title to the bound
        version. Refused (and nothing sent) unless check() allows it: so also while an earlier
        creation is still waiting for its answer, and a second click never makes a second
        track. Returns what the check said. */
    TrackCreation create (const juce::String& title);

    /** Whether a track creation waits for its answer. */
    bool isCreating() const;

private:
    AccountSession& account;
    SessionBinding& binding;
    RequestRunner& requests;
    const std::function<void()> onCreated;

    JUCE_DECLARE_NON_COPYABLE (TrackCreator)
};
