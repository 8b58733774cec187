#pragma once

#include "sync/ProjectsSyncResult.h"
#include "sync/SharedFetch.h"
#include "sync/SharedUserAnswer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

/**
    The service's answers to the syncs, kept by the process beyond its last instance, but only
    for as long as an instance being opened may take them.

    A plug-in scanner creates and destroys instances one after another, each of them the
    only one while it lives; answers that went with the last instance would make every one of
    them ask the service again. So the answers stay when the last instance goes, and a thread
    of their own forgets each of them once it is older than an opening instance takes (and
    ends when none is left, or when an instance comes again, whose syncs look after them).
    On Windows, where no such thread could be joined as the library is unloaded, what is too
    old is forgotten when the last instance goes and when the next one comes.

    Answers are kept by address and login, under a digest of the login: no token is kept with
    them. A login that ends (a logout, a token the service refused) has its answers forgotten
    at once, so that nothing of it is handed to anyone after it.
*/
class ProcessAnswers
{
public:
    using Clock = std::chrono::steady_clock;

    /** The answers of "/me", by address and login. */
    using UserAnswers = SharedFetch<SharedUserAnswer>;

    /** The worked-out "/projects" lists, by address and login; empty for an answer other than 200. */
    using ProjectLists = SharedFetch<std::optional<ProjectsSyncResult>>;

    /** How old an answer an instance being opened with the stored login takes: one sync
        round, no older than what an instance that stayed open may show before its next round.
        Within it, a plug-in scanner's instances, created and destroyed one after another,
        cost the service one round in all. */
    static constexpr std::chrono::milliseconds openingAge { 30000 };

    /** keptFor: how long after its request an answer is kept while no instance lives. */
    explicit ProcessAnswers (std::chrono::milliseconds keptFor);
    ~ProcessAnswers();

    /** The process's answers, kept for the opening age while no instance lives. Any thread. */
    static ProcessAnswers& ofProcess();

    /** The key of the answers to a login's requests to that address; authorization is the
        login's Authorization header. Any thread. */
    static juce::String keyFor (const juce::String& address, const juce::String& authorization);

    /** Forgets the answers of that login (its Authorization header) to every sync. Any thread. */
    void forgetLogin (const juce::String& authorization);

    /** Whether an answer of that login to any sync is kept. Any thread. */
    bool holdsLogin (const juce::String& authorization);

    /** The first instance of the process came: its syncs look after the answers from now on.
        Called as the process's shared workers are made and gone, which never overlap. */
    void instancesOpened();

    /** The last instance went: the answers are forgotten as they grow too old to be taken. */
    void instancesGone();

    const std::shared_ptr<UserAnswers> users = std::make_shared<UserAnswers>();
    const std::shared_ptr<ProjectLists> projectLists = std::make_shared<ProjectLists>();

private:
    /** The keys of a login's answers start with these. */
    static juce::String userKeyOf (const juce::String& authorization);
    static juce::String projectsKeyOf (const juce::String& authorization);

    /** Forgets the answers older than they are kept for; returns when the oldest one left was
        sent, or nothing when none is left. */
    std::optional<Clock::time_point> forgetTooOld();

    /** Forgets what is too old until nothing is left or an instance comes. */
    void forgetAsTheyAge();

    /** Ends the thread that forgets, if it runs. */
    void stopForgetting();

    const std::chrono::milliseconds keptFor;

    std::mutex mutex;
    std::condition_variable changed;
    bool instancesLive = false;
    std::thread forgetting;

    JUCE_DECLARE_NON_COPYABLE (ProcessAnswers)
};
