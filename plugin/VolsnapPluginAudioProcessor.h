#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include "model/AccountSession.h"
#include "model/ChangeSignal.h"
#include "model/LoginSettings.h"
#include "model/PictureModel.h"
#include "model/PictureReductions.h"
#include "model/ProjectCatalogue.h"
#include "model/SessionBinding.h"
#include "model/SyncScheduler.h"
#include "model/TrackCreator.h"
#include "model/TransportRecord.h"
#include "plugin/FolderWatcher.h"
#include "plugin/MessageThreadAccess.h"
#include "plugin/SessionStateSnapshot.h"
#include "plugin/SessionTree.h"
#include "plugin/SettingsWatchers.h"
#include "sync/InstanceJobs.h"
#include "sync/JobContext.h"
#include "sync/MessageThreadCaller.h"
#include "sync/ProcessorGate.h"
#include "sync/RequestRunner.h"
#include "sync/SharedWorkers.h"

#include <map>
#include <memory>

/**
    One Volsnap instance in the host.

    It passes audio through untouched, answers the host (buses, programs, the state chunk,
    the editor) and owns the models of the instance, wired together in the order they are
    declared below:
    - LoginSettings: the machine's login token and this instance's login generation;
    - AccountSession: who is logged in, the status flags, the request template;
    - ProjectCatalogue: the user's projects, the last sync, the pause while the host plays;
    - SessionBinding: the binding kept in the session state tree;
    - PictureModel: the bound track's pictures and the session's picture archive;
    - PictureReductions: the gallery's picture reduced to the size it is drawn at;
    - TrackCreator and RequestRunner: the requests the user starts;
    - SyncScheduler: when the syncs run.
    The jobs on the shared pools reach the models only through the interfaces they were given
    (UserSyncTarget, ProjectsSyncTarget, PictureTarget, ReducedPictureTarget) and only through this instance's gate,
    which the destructor closes before any model goes.

    Locking: one data lock for the whole instance, dataLock, guards every model's state. One,
    not one per model, because a publish must be atomic across models: a sync checks the
    login generation (LoginSettings) and publishes (AccountSession, ProjectCatalogue) in one
    step, and a user reset empties account and catalogue together. The lock is recursive, and
    nothing that runs under it waits for another thread; the message manager's lock is always
    taken before it, never after.

    Sharing: the instances of a process run their jobs on the same pools, hear of the
    settings file through the same watcher and take the same answers of the service for the
    same login (SharedWorkers). What an instance shows is still its own.

    The functions and references below the host interface forward to the models; they keep
    the names the editor's components and the tests have always used.
*/
class VolsnapPluginAudioProcessor : public juce::AudioProcessor,
                                    private FolderWatcher::Listener
{
public:
    /** settingsSource: how the settings folder is watched (tests choose polling to try it anywhere).
        fullSizePictures: where the full-size pictures are kept; none takes the process's (tests
        give a small one, to see its budget at work). openingAnswerAge: how old the process's
        latest answers may be for this instance's first sync to take them (tests shorten it). */
    explicit VolsnapPluginAudioProcessor (FolderEventSource::Kind settingsSource = FolderEventSource::Kind::native,
                                          std::shared_ptr<FullSizePictureCache> fullSizePictures = nullptr,
                                          std::chrono::milliseconds openingAnswerAge = SyncScheduler::defaultOpeningAnswerAge);
    ~VolsnapPluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    /** The session state tree's type. */
    static const juce::Identifier stateType;

    /** The name of the one program: hosts and validators list it, and an empty one
        reads as a missing name to them. */
    static const char* const programName;

    //==============================================================================
private:
    // Declared first so that it is destroyed last: the destructor takes it, and it then
    // covers the destruction of every member below too.
    MessageThreadAccess destructionAccess { MessageThreadAccess::Deferred {} };

public:
    /** The threads and answers shared with the other instances of the process. */
    juce::SharedResourcePointer<SharedWorkers> sharedWork;

    /** Tells this instance apart from the others in the process when they share answers. */
    const juce::uint64 instanceId = sharedWork->newInstanceId();

    /** The jobs reach this instance only through the gate, which closes when it is destroyed. */
    const std::shared_ptr<ProcessorGate> jobGate = std::make_shared<ProcessorGate>();

    SessionTree valueTreeState;
    juce::AudioParameterFloat* dummyParameter = nullptr;

private:
    /** The session state for the host's calls from threads other than the message thread. */
    SessionStateSnapshot stateSnapshot { valueTreeState.state, [this] (const juce::ValueTree& restored) { takeRestoredState (restored); } };

public:
    /** Guards the state of every model; see above. */
    juce::CriticalSection dataLock;

    /** Whether the host plays, as processBlock last saw it: the syncs read it from their thread. */
    TransportRecord transport;

    /** Carries work from the jobs' threads to the message thread while this instance lives. */
    MessageThreadCaller messageThread { sharedWork->messageBatch };

    /** This instance's jobs on the pools of the process. */
    InstanceJobs syncPool { sharedWork->syncPool, *jobGate };
    InstanceJobs picturePool { sharedWork->picturePool, *jobGate };
    InstanceJobs requestPool { sharedWork->requestPool, *jobGate };

private:
    const JobContext jobContext { jobGate, messageThread, *sharedWork, instanceId };

public:
    /** Where this instance's full-size pictures are kept: the process's, unless it was given another. */
    const std::shared_ptr<FullSizePictureCache> fullSizePictureCache;

public:
    //==============================================================================
    // The models, in the order they depend on each other.
    ChangeSignal changes { valueTreeState.state, messageThread };
    SessionBinding binding { valueTreeState.state, dataLock, messageThread, [this] { tellHostSessionChanged(); } };
    LoginSettings login { LoginSettings::defaultLocation(),
                          dataLock,
                          [this] { account.loginChanged(); },
                          [this] (const juce::String& token) { messageThread.post ([this, token] { scheduler.loginStored (token); }); },
                          [this] { messageThread.post ([this] { scheduler.writesSettled(); }); } };
    AccountSession account { dataLock, login, binding, changes };
    ProjectCatalogue catalogue { dataLock, account, login, binding, transport, changes, messageThread };
    PictureModel pictures { dataLock, binding, catalogue, changes, jobContext, picturePool, fullSizePictureCache };
    PictureReductions reductions { dataLock, changes, jobContext, picturePool };
    RequestRunner requests { jobContext, requestPool };
    TrackCreator trackCreator { account, binding, requests, [this] { scheduler.syncNow(); } };
    SyncScheduler scheduler; // made by the constructor, with the age it was given

    /** The process's watcher of the settings folder (of the kind this instance was made with). */
    juce::SharedResourcePointer<SettingsWatchers> settingsWatchers;
    FolderWatcher& settingsWatcher;

    //==============================================================================
    // Session state
    void triggerRefresh() { changes.announce(); }
    void setTrigger (const juce::var& value) { changes.announce (value); }
    BoundSelection boundSelection() const { return binding.boundSelection(); }
    void markSessionChanged() { binding.markSessionChanged(); }
    static void clearSessionBinding (juce::ValueTree& tree) { SessionBinding::clearSessionBinding (tree); }
    juce::String& hostTrackName = binding.hostTrackName;

    // Login and account
    nlohmann::json& sessionStatus = account.status;
    nlohmann::json& userData = account.userData;
    nlohmann::json& qrLoginResponse = account.qrLoginResponse;
    ApiRequest& requestTemplate = account.requestTemplate;
    SettingsFile& settings = login.file();
    void resetUser() { account.resetUser(); }
    void openLoginPopup() { account.setLoginPopupShown (true); }
    void closeLoginPopup() { account.setLoginPopupShown (false); }
    void logout() { account.logout(); }
    bool isReadOnly() const { return account.isReadOnly(); }
    ApiRequest copyRequestTemplate() const { return account.copyRequestTemplate(); }
    void setAuthorization (const juce::String& value) { account.setAuthorization (value); }
    juce::String readUserToken() { return login.readToken(); }
    void writeUserToken (const juce::String& token) { login.writeToken (token); }
    /** Whether a change of the login is on its way to the file, or a login that reached it
        has yet to start its syncs. Message thread. */
    bool isWritingLogin() const { return login.isWriting() || scheduler.isAwaitingLogin(); }
    juce::String readUserTokenFromDisk() const { return login.readTokenFromDisk(); }
    juce::uint64 currentLogin() const { return login.currentLogin(); }

    // Projects
    const nlohmann::json& projectsData() const { return catalogue.document(); }
    void setProjectsData (nlohmann::json document) { catalogue.setDocument (std::move (document)); }
    juce::Time& lastSyncTime = catalogue.lastSync;

    // Scheduling
    using SyncAnswers = SyncScheduler::SyncAnswers;
    void timerCallback() { scheduler.timerCallback(); }
    void syncNow() { scheduler.syncNow(); }
    void startUserSync (const juce::String& token, SyncAnswers answers = SyncAnswers::recent) { scheduler.startUserSync (token, answers); }
    void startProjectsSync (SyncAnswers answers = SyncAnswers::recent) { scheduler.startProjectsSync (answers); }
    void loginWithToken (const juce::String& token) { scheduler.loginWithToken (token); }

    // Pictures
    juce::StringArray& pictureOrder = pictures.order;
    std::map<juce::String, juce::String>& pictureKeys = pictures.keys;
    std::map<juce::String, juce::String>& pictureDescriptions = pictures.descriptions;
    std::map<juce::String, juce::String>& pictureFiles = pictures.files;
    void refreshPictures() { pictures.refresh(); }
    bool isRefreshingPictures() const { return pictures.isRefreshing(); }
    void clearPictures() { pictures.clear(); }
    GalleryPosition galleryPosition() const { return pictures.galleryPosition(); }
    nlohmann::json currentPicture() const { return pictures.currentPicture(); }
    void nextPicture() { pictures.next(); }
    void previousPicture() { pictures.previous(); }
    int numPicturesWithImage() const { return pictures.numPicturesWithImage(); }
    void writePictureArchive() { pictures.writeArchive(); }
    bool sessionArchiveLeavesPicturesOut() const { return pictures.archiveLeavesPicturesOut(); }
    void restorePictureArchive() { pictures.restoreArchive(); }
    void requestFullSizePicture (const juce::String& pictureId) { pictures.requestFullSize (pictureId); }
    std::optional<juce::Image> fullSizeImageOf (const juce::String& pictureId) { return pictures.fullSizeImageOf (pictureId); }
    bool downloadFailed (const juce::String& address) const { return pictures.downloadFailed (address); }

    // Requests the user started
    using TrackCreation = TrackCreator::TrackCreation;
    TrackCreation checkTrackCreation (const juce::String& title) const { return trackCreator.check (title); }
    TrackCreation createTrack (const juce::String& title) { return trackCreator.create (title); }
    bool isCreatingTrack() const { return trackCreator.isCreating(); }
    void runRequest (const juce::String& jobName, RequestJob::Work work) { requests.run (jobName, std::move (work)); }
    void cancelRequests (const juce::String& jobName) { requests.cancel (jobName); }
    bool isRequestPending (const juce::String& jobName) const { return requests.isPending (jobName); }

private:
    /** Another instance (or this one) changed a file in the settings folder. Message thread. */
    void fileChanged (const juce::File& file, FolderChange change) override;

    void tellHostSessionChanged();

    /** Makes a session the host restored this instance's state, and its track current. Message thread. */
    void takeRestoredState (const juce::ValueTree& restored);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolsnapPluginAudioProcessor)
};
