/*
 * A sync round passes through here twice: beginProjectsSync() decides under the data lock whether
 * a fetch may start, and publishProjects() accepts the answer only while the login generation
 * handed out then is still current. The document sits behind a shared pointer to const and is
 * replaced as a whole, so whoever took a snapshot keeps reading the old one. Listeners are called
 * on the message thread.
 */
#include "model/ProjectCatalogue.h"

#include "model/SessionProperties.h"

ProjectCatalogue::ProjectCatalogue (juce::CriticalSection& lock,
                                    AccountSession& accountToUse,
                                    LoginSettings& loginToUse,
                                    SessionBinding& bindingToUse,
                                    const TransportRecord& transportToUse,
                                    ChangeSignal& changesToUse,
                                    MessageThreadCaller& caller) :
    dataLock (lock),
    account (accountToUse),
    login (loginToUse),
    binding (bindingToUse),
    transport (transportToUse),
    changes (changesToUse),
    messageThread (caller)
{
    account.addListener (this);
}

ProjectCatalogue::~ProjectCatalogue()
{
    account.removeListener (this);
}

void ProjectCatalogue::setDocument (nlohmann::json document)
{
    shared = std::make_shared<const nlohmann::json> (std::move (document));
}

std::shared_ptr<const nlohmann::json> ProjectCatalogue::snapshot() const
{
    const juce::ScopedLock lock (dataLock);
    return shared;
}

juce::Time ProjectCatalogue::lastSyncTime() const
{
    const juce::ScopedLock lock (dataLock);
    return lastSync;
}

bool ProjectCatalogue::isPausedWhilePlaying() const
{
    const juce::ScopedLock lock (dataLock);
    return pausedWhilePlaying;
}

// Takes no lock itself: the reset runs inside the account's locked step, as setDocument()
// requires.
void ProjectCatalogue::userReset()
{
    setDocument (nlohmann::json::object());
}

std::optional<ProjectsSyncTarget::Start> ProjectCatalogue::beginProjectsSync()
{
    const juce::ScopedLock lock (dataLock);
    const bool mayFetch = account.isLoggedIn() && ! account.isAnotherUsersTrack();
    const bool playing = transport.isPlaying();
    // The pause shows only for a user who could sync: logged out while the host plays gives false.
    // showPause() takes the data lock again, which works because juce::CriticalSection is
    // re-entrant.
    showPause (mayFetch && playing);

    if (! mayFetch || playing)
        return std::nullopt;

    return Start { account.copyRequestTemplate(), login.currentLogin() };
}

juce::String ProjectCatalogue::boundProjectId() const
{
    return binding.boundSelection().projectId;
}

void ProjectCatalogue::publishProjects (ProjectsSyncResult result, juce::uint64 madeForLogin)
{
    {
        const juce::ScopedLock lock (dataLock);

        // The user logged out or another login came meanwhile: these projects are not the
        // current user's.
        if (login.currentLogin() != madeForLogin)
            return;

        if (const auto notFound = result.projectNotFound())
            account.status["status"]["selectedProjectNotFound"] = *notFound;

        // A result that is not fully synced is still published below, but leaves the time of the
        // last full sync alone.
        if (result.isSynced())
            lastSync = juce::Time::getCurrentTime();

        result.swapDocumentInto (shared);
        changes.announce (SessionProperties::projectsDataTrigger);
    }

    // Those who rebuild from the document do it on the message thread, without the lock.
    messageThread.call ([this] { listeners.call ([] (Listener& listener) { listener.projectsPublished(); }); });

    // The replaced document goes with the result, here, after the lock is released.
}

void ProjectCatalogue::showPause (bool paused)
{
    {
        const juce::ScopedLock lock (dataLock);

        // Every sync attempt comes through here, so only a real change of the flag is announced.
        if (pausedWhilePlaying == paused)
            return;

        pausedWhilePlaying = paused;
    }

    changes.announce();
}
