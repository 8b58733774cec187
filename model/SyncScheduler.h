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
#include "sync/ProcessAnswers.h"

#include <chrono>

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
        own,

        /** The latest answer the process got for the same login, up to the scheduler's
            opening answer age (or one on its way): what an instance being opened with the
            stored login starts from, instead of asking again. */
        latest
    };

    static constexpr int syncIntervalMs = 30000;

    /** How old the process's latest answer may be for an instance being opened to start from
        it: one round (ProcessAnswers). */
    static constexpr std::chrono::milliseconds defaultOpeningAnswerAge = ProcessAnswers::openingAge;
    static_assert (defaultOpeningAnswerAge.count() == syncIntervalMs, "an opening answer is at most a round old");

    /** openingAnswerAge: how old an answer the first sync of the stored login takes (tests
        shorten it instead of waiting a round). */
    SyncScheduler (const JobContext& jobContext,
                   InstanceJobs& syncPool,
                   LoginSettings& login,
                   AccountSession& account,
                   ProjectCatalogue& catalogue,
                   PictureModel& pictures,
                   ChangeSignal& changes,
                   std::chrono::milliseconds openingAnswerAge = defaultOpeningAnswerAge);
    ~SyncScheduler() override;

    /** Starts the periodic rounds, and the first sync for the stored login, which takes the
        process's latest answers for it. */
    void start();

    /** The periodic round: a user sync with the stored token and a projects sync, which take recent answers. */
    void timerCallback() override;

    /** As the periodic round, with fresh answers: "Sync now" and the follow-up of a created track. */
    void syncNow();

    /** Queues one user sync carrying the token. */
    void startUserSync (const juce::String& token, SyncAnswers answers = SyncAnswers::recent);

    /** Queues one projects sync. */
    void startProjectsSync (SyncAnswers answers = SyncAnswers::recent);

    /** Stores a confirmed login for every instance, in the background (LoginSettings). */
    void loginWithToken (const juce::String& token);

    /** A login this instance asked for is in the file now: syncs it at once. */
    void loginStored (const juce::String& token);

    /** No change of the login is on its way any more: reads what the file holds now. */
    void writesSettled();

    /** Whether a confirmed login has not reached the file yet, or its syncs are not queued yet. */
    bool isAwaitingLogin() const { return ! loginsAwaited.isEmpty(); }

    /** Something changed in the settings folder (this instance or another one wrote it). */
    void settingsChanged();

private:
    /** Queues a user sync with the stored token and a projects sync, then announces. */
    void startSyncRound (SyncAnswers answers);

    /** Syncs a login at once, from answers of that kind. */
    void syncLogin (const juce::String& token, SyncAnswers answers);

    /** The oldest start of a request whose answer a sync of that kind takes. */
    SharedWorkers::UserAnswers::Clock::time_point oldestRequestFor (SyncAnswers answers) const;

    const JobContext jobContext;
    InstanceJobs& syncPool;
    LoginSettings& login;
    AccountSession& account;
    ProjectCatalogue& catalogue;
    PictureModel& pictures;
    ChangeSignal& changes;
    const std::chrono::milliseconds openingAnswerAge;

    /** The confirmed logins on their way to the file, which sync once they are there. */
    juce::StringArray loginsAwaited;

    /** The syncs queued and not yet started, so that a trigger does not queue them again. */
    PendingSyncs pendingSyncs;

    JUCE_DECLARE_NON_COPYABLE (SyncScheduler)
};
