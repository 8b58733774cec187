#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include <map>

#include "net/ApiRequest.h"
#include "plugin/FolderWatcher.h"
#include "plugin/InstanceJobs.h"
#include "plugin/MessageThreadAccess.h"
#include "plugin/MessageThreadCaller.h"
#include "plugin/PendingSyncs.h"
#include "plugin/ProcessorGate.h"
#include "plugin/SelectionMirror.h"
#include "plugin/SettingsFile.h"
#include "plugin/SharedWorkers.h"
#include "plugin/TransportRecord.h"
#include "sync/GalleryPosition.h"
#include "sync/PictureBatchDownload.h"
#include "sync/RequestJob.h"

#include <memory>
#include <set>

class PictureRefresh;

/**
    One Volsnap instance in the host.

    It passes audio through untouched and owns everything that outlives the editor:
    the session state tree, the status document, the login settings, the service's
    documents, the picture tables, the sync machinery.

    Locking: the background jobs publish their results while holding dataLock, and the
    message thread takes dataLock too whenever it reads or writes sessionStatus,
    userData, projectsData, qrLoginResponse, lastSyncTime, syncPausedWhilePlaying or the
    picture tables.
    The lock is recursive, and nothing that runs under it waits for another thread,
    so the two sides can never deadlock.

    Sharing: the instances of a process run their jobs on the same pools, hear of the
    settings file through the same watcher and take the same answers of the service for
    the same login (SharedWorkers). What an instance shows is still its own: each job
    publishes into its own instance, by that instance's rules, under its own dataLock.
*/
class VolsnapPluginAudioProcessor : public juce::AudioProcessor,
                                    public FolderWatcher::Listener,
                                    public juce::Timer
{
public:
    /** settingsSource: how the settings folder is watched (tests choose polling to try it anywhere). */
    explicit VolsnapPluginAudioProcessor (FolderEventSource::Kind settingsSource = FolderEventSource::Kind::native);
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

    //==============================================================================
    // Session state

    /** Sets "trigger" to a fresh random number, so every listener of the state re-reads.
        Any thread: the state tree belongs to the message thread, so a call from another
        thread is carried out there (and dropped if this processor is gone by then). */
    void triggerRefresh();

    /** Sets "trigger" to the given value; any thread, as triggerRefresh. */
    void setTrigger (const juce::var& value);

    /** The bound project, version, track and account, readable from any thread. */
    BoundSelection boundSelection() const { return selectionMirror.get(); }

    /** Tells the host the session changed and advances the "dummy" edit marker. */
    void markSessionChanged();

    /** Blanks the binding (identity, selection titles, image index, picture archive) of a state tree. */
    static void clearSessionBinding (juce::ValueTree& tree);

    /** Falls back to the logged-out state in memory. */
    void resetUser();

    /** Asks the editor to show the login popup. */
    void openLoginPopup();

    /** Asks the editor to hide the login popup. */
    void closeLoginPopup();

    //==============================================================================
    // Login token

    /** Forgets the login on this machine and resets the status. Message thread or sync thread. */
    void logout();

    /** The token stored in the user settings, or empty when logged out. Any thread. */
    juce::String readUserToken();

    /** Stores the token in the user settings and writes the file at once when it changed. Any thread. */
    void writeUserToken (const juce::String& token);

    /** The token in the settings file as it is on disk now: another instance may have changed
        it since this one last read it. Any thread. */
    juce::String readUserTokenFromDisk() const;

    /** Which login this instance works with: it changes with every change of the token,
        by a login, a logout or another instance. A sync made for one login publishes nothing
        once another one is current. Any thread. */
    juce::uint64 currentLogin() const;

    //==============================================================================
    // Sync scheduling and login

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

    /** The periodic sync: queues a user sync with the stored token and a projects sync,
        which take recent answers. Message thread. */
    void timerCallback() override;

    /** As timerCallback, with fresh answers: "Sync now" and the follow-up of a created track. Message thread. */
    void syncNow();

    /** Queues one user sync carrying the token. */
    void startUserSync (const juce::String& token, SyncAnswers answers = SyncAnswers::recent);

    /** Queues one projects sync. */
    void startProjectsSync (SyncAnswers answers = SyncAnswers::recent);

    /** Stores a confirmed login for every instance and syncs at once. Message thread. */
    void loginWithToken (const juce::String& token);

    /** Another instance (or this one) changed a file in the settings folder. Message thread. */
    void fileChanged (const juce::File& file, FolderChange change) override;

    /** A copy of requestTemplate, taken under dataLock: the user sync rewrites its
        "Authorization" header from the sync thread. Any thread. */
    ApiRequest copyRequestTemplate() const;

    /** Sets the template's "Authorization" header under dataLock. Any thread. */
    void setAuthorization (const juce::String& value);

    //==============================================================================
    // Picture model

    /** Rebuilds the picture tables for the bound track from projectsData and writes the
        session archive; restores the archive instead when projectsData does not hold the
        track. The plug-in-size files it does not hold yet are fetched in the background:
        each one joins the tables as it arrives, and the archive is written once the set is
        complete. A newer rebuild (or clearing) drops what an older one still fetches.
        Message thread; never waits for the network. */
    void refreshPictures();

    /** Whether a rebuild is still fetching files. Message thread. */
    bool isRefreshingPictures() const { return runningPictureRefresh != nullptr; }

    /** A file of a rebuild arrived, or could not be had. Message thread. */
    void pictureFetched (const std::shared_ptr<const PictureRefresh>& refresh,
                         const PictureBatchDownload::Request& request,
                         std::optional<PictureFile> picture);

    /** Every file of a rebuild has been tried: the archive is written. Message thread. */
    void pictureRefreshFinished (const std::shared_ptr<const PictureRefresh>& refresh);

    /** Empties the picture tables, sets "imageIndex" to 0 and removes the archive's
        "pictures" and "positions". Message thread. */
    void clearPictures();

    /** Where the gallery stands: the picture "imageIndex" shows among the pictures that
        have an image, and where the steppers go from there. Message thread. */
    GalleryPosition galleryPosition() const;

    /** A copy of the item of the picture the gallery shows, or null. Message thread. */
    nlohmann::json currentPicture() const;

    /** Steps "imageIndex" forward or back through the pictures that have an image,
        wrapping around. Message thread. */
    void nextPicture();
    void previousPicture();

    /** How many pictures of the bound track have an image: the gallery shows and steps
        through only those. Any thread. */
    int numPicturesWithImage() const;

    /** Whether the binding cannot be changed: not logged in, another user's track, or
        the bound project, version or track not found. Message thread. */
    bool isReadOnly() const;

    /** Writes the tables into the session's "positions", "pictures" and "descriptions",
        each only when its bytes changed. The picture files that would take the chunk past
        what a chunk may be when read back are left out (the first ones of the gallery are
        kept). Message thread. */
    void writePictureArchive();

    /** Whether the last archive written left picture files out. Any thread. */
    bool sessionArchiveLeavesPicturesOut() const;

    /** Adds the pictures of the session's archive to the tables and takes its order.
        Message thread. */
    void restorePictureArchive();

    /** Queues the download of a picture's full-size file unless one is queued or running,
        or its last download failed since the last sync round. Message thread. */
    void requestFullSizePicture (const juce::String& pictureId);

    /** The "url"."full" of a picture of the bound track, or empty when it is not there. Any thread. */
    juce::String fullSizeAddressOf (const juce::String& pictureId) const;

    /** Remembers that an address gave no picture, so it is not asked for again before the
        next sync round. Any thread. */
    void rememberFailedDownload (const juce::String& address);

    /** Whether an address gave no picture since the last sync round. Any thread. */
    bool downloadFailed (const juce::String& address) const;

    //==============================================================================
    // Track creation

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

    /** Whether a track with that title can be created now; a title of blanks is no title. Message thread. */
    TrackCreation checkTrackCreation (const juce::String& title) const;

    /** Asks the service, in the background, to add a track with that title to the bound
        version, and syncs at once when it did. Refused (and nothing sent) unless
        checkTrackCreation allows it: so also while an earlier creation is still waiting for
        its answer, and a second click never makes a second track. Returns what the check
        said. Message thread. */
    TrackCreation createTrack (const juce::String& title);

    /** Whether a track creation waits for its answer. Message thread. */
    bool isCreatingTrack() const;

    //==============================================================================
    // Requests the user started (login code, login poll, track creation)

    /** Runs a request off the message thread on the request pool; see RequestJob. Message thread. */
    void runRequest (const juce::String& jobName, RequestJob::Work work);

    /** Drops the queued requests of that name and aborts a running one, without waiting for it. */
    void cancelRequests (const juce::String& jobName);

    /** Whether a request of that name is queued or running. */
    bool isRequestPending (const juce::String& jobName) const;

    //==============================================================================
    /** The fixed text that sessionStatus starts from. */
    static const char* const sessionStatusTemplate;

    /** The session state tree's type. */
    static const juce::Identifier stateType;

    /** The name of the one program: hosts and validators list it, and an empty one
        reads as a missing name to them. */
    static const char* const programName;

    //==============================================================================
private:
    // Declared first so that it is destroyed last: the destructor takes it, and it then
    // covers the destruction of every member below too.
    MessageThreadAccess destructionAccess { MessageThreadAccess::Deferred{} };

public:
    /** The threads, watcher and answers shared with the other instances of the process. */
    juce::SharedResourcePointer<SharedWorkers> sharedWork;

    /** Tells this instance apart from the others in the process when they share answers. */
    const juce::uint64 instanceId = sharedWork->newInstanceId();

    /** The jobs reach this processor only through the gate, which closes when it is destroyed. */
    const std::shared_ptr<ProcessorGate> jobGate = std::make_shared<ProcessorGate>();

    juce::String hostTrackName;
    ApiRequest requestTemplate;
    juce::AudioProcessorValueTreeState valueTreeState;
    /** The machine's settings file with the login token. Used under dataLock. */
    SettingsFile settings { settingsFileLocation() };
    nlohmann::json sessionStatus;
    nlohmann::json userData;

    /** The projects document, as last published. Caller holds dataLock. */
    const nlohmann::json& projectsData() const { return *projectsDocument; }

    /** Replaces the projects document. Caller holds dataLock. */
    void setProjectsData (nlohmann::json document);

    /** The projects document itself. It is never changed in place, so the instances that
        took the same answer of the service hold one document instead of a copy each; a
        change makes a new one. Never null. Caller holds dataLock. */
    std::shared_ptr<const nlohmann::json> projectsDocument = std::make_shared<const nlohmann::json>();
    nlohmann::json qrLoginResponse;
    juce::Time lastSyncTime;

    /** A projects sync this user may make was skipped because the host plays or records. */
    bool syncPausedWhilePlaying = false;

    juce::StringArray pictureOrder;
    std::map<juce::String, juce::Image> pictureImages;
    std::map<juce::String, juce::Image> fullSizeImages;
    std::map<juce::String, juce::String> pictureDescriptions;
    std::map<juce::String, juce::String> pictureFiles;
    /** This instance's jobs on the pools of the process (SharedWorkers). */
    InstanceJobs syncPool { sharedWork->syncPool, *jobGate };
    InstanceJobs picturePool { sharedWork->picturePool, *jobGate };
    InstanceJobs requestPool { sharedWork->requestPool, *jobGate };
    juce::CriticalSection dataLock;
    juce::AudioParameterFloat* dummyParameter = nullptr;

    /** Whether the host plays, as processBlock last saw it: the syncs read it from their thread. */
    TransportRecord transport;

    /** The syncs queued and not yet started, so that a trigger does not queue them again. */
    PendingSyncs pendingSyncs;

    /** Carries work from the jobs' threads to the message thread while this processor lives. */
    MessageThreadCaller messageThread { sharedWork->messageBatch };

private:
    SelectionMirror selectionMirror { valueTreeState.state, dataLock };

public:
    /** The process's watcher of the settings folder (of the kind this instance was made with). */
    FolderWatcher& settingsWatcher;

private:
    void setLoginPopupShown (bool shown);

    /** Stops a rebuild that is still fetching: what it fetches is dropped. */
    void cancelPictureRefresh();

    /** Applies fetched files to the tables (see PictureRefresh::apply) and announces every picture that went. */
    void applyPictures (const PictureRefresh& refresh, std::map<juce::String, PictureFile> pictures);

    /** The rebuild whose files are being fetched; only its arrivals are applied. Message thread. */
    std::shared_ptr<const PictureRefresh> runningPictureRefresh;

    /** See sessionArchiveLeavesPicturesOut(); guarded by dataLock. */
    bool archiveLeavesPicturesOut = false;

    /** Addresses that gave no picture since the last sync round; guarded by dataLock. */
    std::set<juce::String> failedDownloads;

    /** The token changed: the syncs made for the old one are stale, and its bearer header
        must not go out again. Caller holds dataLock. */
    void loginChanged();

    juce::uint64 loginGeneration = 0;

    /** Queues a user sync with the stored token and a projects sync, then refreshes. */
    void startSyncRound (SyncAnswers answers);

    /** The folder the user settings file lives in. */
    static juce::File settingsFolder();

    /** The settings file every instance on the machine shares. */
    static juce::File settingsFileLocation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolsnapPluginAudioProcessor)
};
