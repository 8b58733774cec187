#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include <map>

#include "net/ApiRequest.h"
#include "plugin/FolderWatcher.h"
#include "plugin/MessageThreadAccess.h"
#include "plugin/MessageThreadCaller.h"
#include "plugin/ProcessorGate.h"
#include "plugin/SelectionMirror.h"

/**
    One Volsnap instance in the host.

    It passes audio through untouched and owns everything that outlives the editor:
    the session state tree, the status document, the login settings, the service's
    documents, the picture tables, the sync machinery.

    Locking: the background jobs publish their results while holding dataLock, and the
    message thread takes dataLock too whenever it reads or writes sessionStatus,
    userData, projectsData, qrLoginResponse, lastSyncTime or the picture tables.
    The lock is recursive, and nothing that runs under it waits for another thread,
    so the two sides can never deadlock.
*/
class VolsnapPluginAudioProcessor : public juce::AudioProcessor,
                                    public FolderWatcher::Listener,
                                    public juce::Timer
{
public:
    VolsnapPluginAudioProcessor();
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

    //==============================================================================
    // Login token

    /** Forgets the login on this machine and resets the status. Message thread or sync thread. */
    void logout();

    /** The token stored in the user settings, or empty when logged out. Any thread. */
    juce::String readUserToken();

    /** Stores the token in the user settings and writes the file at once when it changed. Any thread. */
    void writeUserToken (const juce::String& token);

    //==============================================================================
    // Sync scheduling and login

    /** The periodic sync: queues a user sync with the stored token and a projects sync.
        Also "Sync now" and the follow-up of a created track. Message thread. */
    void timerCallback() override;

    /** Queues one user sync carrying the token. */
    void startUserSync (const juce::String& token);

    /** Queues one projects sync. */
    void startProjectsSync();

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

    /** Rebuilds the picture tables for the bound track from projectsData, fetching the
        plug-in-size files it does not hold yet, and writes the session archive; restores
        the archive instead when projectsData does not hold the track. Message thread;
        blocks it while the files are fetched. */
    void refreshPictures();

    /** Empties the picture tables, sets "imageIndex" to 0 and removes the archive's
        "pictures" and "positions". Message thread. */
    void clearPictures();

    /** A copy of the item of the picture at "imageIndex", or null. Message thread. */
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
        each only when its bytes changed. Message thread. */
    void writePictureArchive();

    /** Adds the pictures of the session's archive to the tables and takes its order.
        Message thread. */
    void restorePictureArchive();

    /** Queues the download of a picture's full-size file unless one is queued or running. Message thread. */
    void requestFullSizePicture (const juce::String& pictureId);

    //==============================================================================
    // Track creation

    /** Asks the service to add a track with that title to the bound version and syncs at
        once when it did. Message thread; blocks it for the request. */
    void createTrack (const juce::String& title);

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
    juce::String hostTrackName;
    ApiRequest requestTemplate;
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::ApplicationProperties settings;
    nlohmann::json sessionStatus;
    nlohmann::json userData;
    nlohmann::json projectsData;
    nlohmann::json qrLoginResponse;
    juce::Time lastSyncTime;
    juce::StringArray pictureOrder;
    std::map<juce::String, juce::Image> pictureImages;
    std::map<juce::String, juce::Image> fullSizeImages;
    std::map<juce::String, juce::String> pictureDescriptions;
    std::map<juce::String, juce::String> pictureFiles;
    juce::ThreadPool syncPool { 1 };
    juce::ThreadPool picturePool { 2 };
    juce::CriticalSection dataLock;
    juce::AudioParameterFloat* dummyParameter = nullptr;

    /** Carries work from the jobs' threads to the message thread while this processor lives. */
    MessageThreadCaller messageThread;

    /** The jobs reach this processor only through the gate, which closes when it is destroyed. */
    const std::shared_ptr<ProcessorGate> jobGate = std::make_shared<ProcessorGate>();

private:
    SelectionMirror selectionMirror { valueTreeState.state, dataLock };

public:
    FolderWatcher settingsWatcher;

private:
    /** The folder the user settings file lives in. */
    static juce::File settingsFolder();

    static juce::PropertiesFile::Options settingsOptions();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolsnapPluginAudioProcessor)
};
