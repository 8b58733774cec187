#pragma once

#include <juce_events/juce_events.h>

#include "model/AccountSession.h"
#include "model/ChangeSignal.h"
#include "model/LoginSettings.h"
#include "model/PictureModel.h"
#include "model/ProjectCatalogue.h"
#include "sync/InstanceJobs.h"
#include "sync/IntervalTimer.h"
#include "sync/JobContext.h"
#include "sync/PendingSyncs.h"

/**
    When this instance syncs: every 30 seconds, at once when the user asks or a login
    changes, and when another instance changes the machine's login.

    It queues the user and projects syncs on the instance's share of the sync pool, never
    one that would only repeat a sync still waiting (PendingSyncs). Between rounds nothing of
    it wakes (IntervalTimer). Message thread.
*/
class SyncScheduler : public IntervalTimer
{
public:
    /** Which answers of the service a sync takes. */
    enum class SyncAnswers
    {
        /** A recent answer that another instance of the process got for the same login will
            do (never one this instance took already); one that is on its way is waited for. */
        recent,

        /** Only an answer to a request sent from now on: the user asked for the newest state,
            or just changed it. */
        fresh,

        /** Only the answer to a request of this instance's own (others may take it). */
        own
    };

    SyncScheduler (const JobContext& jobContext,
                   InstanceJobs& syncPool,
                   LoginSettings& login,
                   AccountSession& account,
                   ProjectCatalogue& catalogue,
                   PictureModel& pictures,
                   ChangeSignal& changes);
    ~SyncScheduler() override;

    /** Starts the periodic rounds, and the first sync for the stored login. */
    void start();

    /** The periodic round: a user sync with the stored token and a projects sync, which take recent answers. */
    void timerCallback() override;

    /** As the periodic round, with fresh answers: "Sync now" and the follow-up of a created track. */
    void syncNow();

    /** Queues one user sync carrying the token. */
    void startUserSync (const juce::String& token, SyncAnswers answers = SyncAnswers::recent);

    /** Queues one projects sync. */
    void startProjectsSync (SyncAnswers answers = SyncAnswers::recent);

    /** Stores a confirmed login for every instance and syncs at once. */
    void loginWithToken (const juce::String& token);

    /** Something changed in the settings folder (this instance or another one wrote it). */
    void settingsChanged();

    static constexpr int syncIntervalMs = 30000;

private:
    /** Queues a user sync with the stored token and a projects sync, then announces. */
    void startSyncRound (SyncAnswers answers);

    /** Syncs a login at once, from what the service says now. */
    void syncLogin (const juce::String& token);

    const JobContext jobContext;
    InstanceJobs& syncPool;
    LoginSettings& login;
    AccountSession& account;
    ProjectCatalogue& catalogue;
    PictureModel& pictures;
    ChangeSignal& changes;

    /** The syncs queued and not yet started, so that a trigger does not queue them again. */
    PendingSyncs pendingSyncs;

    JUCE_DECLARE_NON_COPYABLE (SyncScheduler)
};
