#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include "model/AccountSession.h"
#include "model/ChangeSignal.h"
#include "model/LoginSettings.h"
#include "model/SessionBinding.h"
#include "model/TransportRecord.h"
#include "sync/MessageThreadCaller.h"
#include "sync/ProjectsSyncTarget.h"

#include <memory>

/**
    The logged-in user's projects as this instance last got them, when it got them, and
    whether a sync is held back because the host plays. The projects sync publishes here.

    The document is never changed in place: the instances that took the same answer of the
    service hold one document instead of a copy each, and a change makes a new one.

    Threads and lock: written on the sync thread (and by a user reset on any thread), read on
    the message thread; every member is guarded by the instance's data lock, which the
    publish also holds while it checks the login generation. A user reset empties the
    catalogue in the same locked step as the account, so no reader sees one without the other.
    Listeners hear of each published document on the message thread, after the publish.
*/
class ProjectCatalogue : public ProjectsSyncTarget, private AccountSession::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** A projects sync published its document. Message thread. */
        virtual void projectsPublished() = 0;
    };

    ProjectCatalogue (juce::CriticalSection& dataLock,
                      AccountSession& account,
                      LoginSettings& login,
                      SessionBinding& binding,
                      const TransportRecord& transport,
                      ChangeSignal& changes,
                      MessageThreadCaller& messageThread);
    ~ProjectCatalogue() override;

    /** Message thread. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The projects document, as last published. Never null. Caller holds the data lock. */
    const nlohmann::json& document() const { return *shared; }

    /** The document itself, to share or compare. Caller holds the data lock. */
    const std::shared_ptr<const nlohmann::json>& sharedDocument() const { return shared; }

    /** The document as it is now, taken under the data lock; it stays as it is while held. Any thread. */
    std::shared_ptr<const nlohmann::json> snapshot() const;

    /** Replaces the document. Caller holds the data lock. */
    void setDocument (nlohmann::json document);

    /** When the projects were last synced in full. Any thread. */
    juce::Time lastSyncTime() const;

    /** Whether a projects sync this user may make was skipped because the host plays or records. Any thread. */
    bool isPausedWhilePlaying() const;

    // ProjectsSyncTarget
    std::optional<Start> beginProjectsSync() override;
    juce::String boundProjectId() const override;
    void publishProjects (ProjectsSyncResult result, juce::uint64 login) override;

    // Guarded by the data lock; public for the tests, which take the lock.
    juce::Time lastSync;
    bool pausedWhilePlaying = false;

private:
    void userReset() override;

    /** Lets the footer say why a sync the user may make does nothing while the host plays. */
    void showPause (bool paused);

    juce::CriticalSection& dataLock;
    AccountSession& account;
    LoginSettings& login;
    SessionBinding& binding;
    const TransportRecord& transport;
    ChangeSignal& changes;
    MessageThreadCaller& messageThread;
    juce::ListenerList<Listener> listeners;
    std::shared_ptr<const nlohmann::json> shared = std::make_shared<const nlohmann::json>();

    JUCE_DECLARE_NON_COPYABLE (ProjectCatalogue)
};
