#include "model/SyncScheduler.h"

#include "sync/ProjectsSyncJob.h"
#include "sync/UserSyncJob.h"

namespace
{
    /** How old an answer another instance got may be for a periodic sync to take it: half a
        round, so that instances whose rounds fall anywhere in one round share it, and a lone
        instance's previous answer is always too old. */
    constexpr auto recentAnswerAge = std::chrono::milliseconds (SyncScheduler::syncIntervalMs / 2);

    juce::String queueKeySuffix (SyncScheduler::SyncAnswers answers)
    {
        switch (answers)
        {
            case SyncScheduler::SyncAnswers::recent: return {};
            case SyncScheduler::SyncAnswers::fresh: return " fresh";
            case SyncScheduler::SyncAnswers::latest: return " latest";
            case SyncScheduler::SyncAnswers::own: break;
        }

        return " own";
    }

    const juce::String userSyncName { "User sync" };
    const juce::String projectsSyncName { "Projects sync" };
}

SyncScheduler::SyncScheduler (const JobContext& context,
                              InstanceJobs& pool,
                              LoginSettings& loginToUse,
                              AccountSession& accountToUse,
                              ProjectCatalogue& catalogueToUse,
                              PictureModel& picturesToUse,
                              ChangeSignal& changesToUse,
                              std::chrono::milliseconds openingAnswerAgeToUse) :
    jobContext (context),
    syncPool (pool),
    login (loginToUse),
    account (accountToUse),
    catalogue (catalogueToUse),
    pictures (picturesToUse),
    changes (changesToUse),
    openingAnswerAge (openingAnswerAgeToUse)
{
}

SharedWorkers::UserAnswers::Clock::time_point SyncScheduler::oldestRequestFor (SyncAnswers answers) const
{
    using Clock = SharedWorkers::UserAnswers::Clock;
    const auto now = Clock::now();

    switch (answers)
    {
        case SyncAnswers::recent: return now - recentAnswerAge;
        case SyncAnswers::fresh: return now;
        case SyncAnswers::latest: return now - openingAnswerAge;
        case SyncAnswers::own: break;
    }

    // No request of anyone else's can be that late.
    return Clock::time_point::max();
}

SyncScheduler::~SyncScheduler()
{
    stopTimer();
}

void SyncScheduler::start()
{
    startTimer (syncIntervalMs);

    const auto token = login.readToken();

    // The stored login is synced, not stored again: another process may have replaced it
    // since it was read, and writing it back would undo that. The process's latest answers
    // for the same token count as checked: they depend on nothing but the address and the
    // token, which they are kept by, and a request of its own would only be newer by at
    // most the opening age.
    if (token.isNotEmpty())
        syncLogin (token, SyncAnswers::latest);
    else
        account.setAuthorization ({});
}

void SyncScheduler::timerCallback()
{
    startSyncRound (SyncAnswers::recent);
}

void SyncScheduler::syncNow()
{
    startSyncRound (SyncAnswers::fresh);
}

void SyncScheduler::startSyncRound (SyncAnswers answers)
{
    // Each round may try once more what failed in the last one.
    pictures.forgetFailedDownloads();

    startUserSync (login.readToken(), answers);
    startProjectsSync (answers);
    changes.announce();
}

void SyncScheduler::startUserSync (const juce::String& token, SyncAnswers answers)
{
    const auto currentLogin = login.currentLogin();
    const auto key = UserSyncJob::queueKey (userSyncName, token, currentLogin) + queueKeySuffix (answers);

    if (pendingSyncs.add (key))
        syncPool.addJob (new UserSyncJob (jobContext, account, pendingSyncs, userSyncName, token, currentLogin, oldestRequestFor (answers), key));
}

void SyncScheduler::startProjectsSync (SyncAnswers answers)
{
    const auto key = projectsSyncName + queueKeySuffix (answers);

    if (pendingSyncs.add (key))
        syncPool.addJob (new ProjectsSyncJob (jobContext, catalogue, pendingSyncs, projectsSyncName, oldestRequestFor (answers), key));
}

void SyncScheduler::loginWithToken (const juce::String& token)
{
    // The code is used up: the popup has nothing more to show. The login itself is this
    // instance's once it is in the file (loginStored).
    loginsAwaited.add (token);
    login.writeToken (token);
    account.setLoginPopupShown (false);
}

void SyncScheduler::loginStored (const juce::String& token)
{
    // Only a confirmed login syncs; a token stored otherwise is read at the next round.
    if (loginsAwaited.contains (token))
    {
        loginsAwaited.removeString (token);

        // A login the user just made starts from what the service says now.
        syncLogin (token, SyncAnswers::fresh);
    }
}

void SyncScheduler::writesSettled()
{
    // A login still awaited now was replaced by a newer change before it reached the file.
    loginsAwaited.clear();
    settingsChanged();
}

void SyncScheduler::syncLogin (const juce::String& token, SyncAnswers answers)
{
    startUserSync (token, answers);
    startProjectsSync (answers);
    pictures.refresh();
    account.setLoginPopupShown (false);
}

void SyncScheduler::settingsChanged()
{
    juce::String newToken;

    if (! login.reread (newToken))
        return;

    // The login another instance made is checked by this instance itself.
    if (newToken.isNotEmpty())
        startUserSync (newToken, SyncAnswers::own);
    else
        account.resetUser();
}
