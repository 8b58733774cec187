/*
 * Sets up a hosted plug-in that is logged in to a reference service and bound to a demo track. The
 * service's answers and the stored token are prepared first, then the instance is created and
 * given its session. Later calls renew the login or read back what the instance would save.
 */
#include "LoggedInSession.h"

#include "HostState.h"
#include "HostedVolsnap.h"
#include "SharedSettingsFile.h"
#include "helpers/StateChunk.h"

namespace
{
    ReferenceService::User demoUser (const std::string& email)
    {
        for (const auto& user : ReferenceService::users())
            if (user.email == email)
                return user;

        // The failure is non-fatal, so the caller goes on with a default-constructed user.
        ADD_FAILURE() << "no demo user " << email;
        return {};
    }
}

// The track is looked up through the fixture's service, so the fixture has to be constructed
// before it.
LoggedInSession::LoggedInSession (int answerDelayMs) :
    track (fixture.service().demoTrackOf (userEmail))
{
    // Set before the instance exists, so that its first requests are already held back. Zero or
    // less leaves the service's answers as they are.
    if (answerDelayMs > 0)
    {
        ReferenceService::Fault delay;
        delay.delayMs = answerDelayMs;

        for (const auto* path : { "/api/v1/me", "/api/v1/projects" })
            service().setFault ("GET", path, delay);
    }

    SharedSettingsFile::storeLoginToken (service().issueToken (userEmail));

    plugin = HostedVolsnap::create();

    // A failed creation leaves the pointer null without throwing, so a test must check the
    // instance before using it.
    if (plugin != nullptr)
        HostState::load (*plugin, HostState::withComponentState (boundTo (track)));
}

LoggedInSession::~LoggedInSession()
{
    // The instance goes first, so it is no longer there when the stored token is emptied.
    plugin.reset();
    SharedSettingsFile::storeLoginToken ({});
}

// Keeps the project and version and changes only the track: "t-9001" gives "t-9002", and any other
// id gives "t-9001".
ReferenceService::DemoTrack LoggedInSession::neighbourTrack (const ReferenceService::DemoTrack& track)
{
    // The demo data's first version holds "t-9001" (Lead vocal) and "t-9002" (Drums).
    return { track.projectId, track.versionId, track.trackId == "t-9001" ? "t-9002" : "t-9001" };
}

juce::MemoryBlock LoggedInSession::boundTo (const ReferenceService::DemoTrack& track)
{
    // The same account the login token is issued for, so the session's user ids match the login.
    const auto user = demoUser (userEmail);

    juce::XmlElement session ("savedParams");
    session.setAttribute ("selectedProjectId", track.projectId);
    session.setAttribute ("selectedProjectTitle", "Project " + track.projectId);
    session.setAttribute ("selectedVersionId", track.versionId);
    session.setAttribute ("selectedVersionTitle", "Version " + track.versionId);
    session.setAttribute ("selectedTrackId", track.trackId);
    session.setAttribute ("selectedTrackTitle", "Track " + track.trackId);
    session.setAttribute ("userAccountId", user.accountId);
    session.setAttribute ("userId", user.id);
    session.setAttribute ("userEmail", user.email);
    session.setAttribute ("imageIndex", "0");

    return StateChunk::fromXml (session.toString (juce::XmlElement::TextFormat().singleLine()));
}

std::string LoggedInSession::renewLogin()
{
    const auto token = service().issueToken (userEmail);
    SharedSettingsFile::storeLoginToken (token);
    return token;
}

// Unwraps host state, component stream and chunk in turn; the result is null when one of them
// holds nothing readable. The instance must exist, as the pointer is not checked here.
std::unique_ptr<juce::XmlElement> LoggedInSession::savedSession()
{
    return StateChunk::element (HostState::componentStateIn (HostState::save (*plugin)));
}
