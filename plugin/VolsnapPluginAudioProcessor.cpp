#include "plugin/VolsnapPluginAudioProcessor.h"

#include "net/InputLimits.h"
#include "plugin/PrivateSettingsFile.h"
#include "plugin/SessionChunk.h"
#include "plugin/SessionProperties.h"
#include "sync/ProjectsSyncJob.h"
#include "sync/UserSyncJob.h"
#include "sync/JsonMembers.h"
#include "sync/PictureArchive.h"
#include "sync/PictureDownloaderJob.h"
#include "sync/PictureItem.h"
#include "sync/PictureRefresh.h"
#include "sync/PictureRefreshJob.h"
#include "sync/ProjectsDocument.h"
#include "sync/TrackCreationRequest.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

namespace
{
    constexpr int removeJobsTimeoutMs = 250;
    constexpr int syncIntervalMs = 30000;

    /** How old an answer another instance got may be for a periodic sync to take it: half a
        round, so that instances whose rounds fall anywhere in one round share it, and a lone
        instance's previous answer is always too old. */
    constexpr auto recentAnswerAge = std::chrono::milliseconds (syncIntervalMs / 2);

    SharedWorkers::UserAnswers::Clock::time_point oldestRequestFor (VolsnapPluginAudioProcessor::SyncAnswers answers)
    {
        using Clock = SharedWorkers::UserAnswers::Clock;
        const auto now = Clock::now();

        switch (answers)
        {
            case VolsnapPluginAudioProcessor::SyncAnswers::recent: return now - recentAnswerAge;
            case VolsnapPluginAudioProcessor::SyncAnswers::fresh: return now;
            case VolsnapPluginAudioProcessor::SyncAnswers::own: break;
        }

        // No request of anyone else's can be that late.
        return Clock::time_point::max();
    }

    juce::String queueKeySuffix (VolsnapPluginAudioProcessor::SyncAnswers answers)
    {
        switch (answers)
        {
            case VolsnapPluginAudioProcessor::SyncAnswers::recent: return {};
            case VolsnapPluginAudioProcessor::SyncAnswers::fresh: return " fresh";
            case VolsnapPluginAudioProcessor::SyncAnswers::own: break;
        }

        return " own";
    }
    constexpr const char* trackCreationJobName = "Track creation";

    /** Picks a pool's jobs by name. */
    class JobsNamed : public juce::ThreadPool::JobSelector
    {
    public:
        explicit JobsNamed (juce::String nameToMatch) : name (std::move (nameToMatch)) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override { return job->getJobName() == name; }

    private:
        const juce::String name;
    };

    const juce::String userTokenKey { "userToken" };
    const juce::String userSyncName { "User sync" };
    const juce::String projectsSyncName { "Projects sync" };
}

const juce::Identifier VolsnapPluginAudioProcessor::stateType { "savedParams" };
const char* const VolsnapPluginAudioProcessor::programName = "Default";

const char* const VolsnapPluginAudioProcessor::sessionStatusTemplate = R"({
    "status": {
        "internet": true,
        "logged": false,
        "userAccountId": null,
        "userId": null,
        "userEmail": null,
        "fromAnotherUser": false,
        "selectedProjectNotFound": false,
        "selectedVersionNotFound": false,
        "selectedTrackNotFound": false,
        "showLoginPopup": false
    }
})";

//==============================================================================
VolsnapPluginAudioProcessor::VolsnapPluginAudioProcessor (FolderEventSource::Kind settingsSource)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr),
      settingsWatcher (sharedWork->settingsWatcher (settingsSource))
{
    const MessageThreadAccess access;

    auto dummy = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dummy", 1 },
                                                              "Dummy",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f, 1.0f),
                                                              0.0f);
    dummyParameter = dummy.get();
    addParameter (dummy.release());

    PrivateSettingsFile::restrictExisting (settings.getFile());

    requestTemplate.header ("Content-Type", "application/json");

    valueTreeState.state = juce::ValueTree (stateType);

    sessionStatus = nlohmann::json::parse (sessionStatusTemplate);

    startTimer (syncIntervalMs);

    const auto token = readUserToken();

    if (token.isNotEmpty())
        loginWithToken (token);
    else
        setAuthorization ({});

    // A folder is watched only if it exists: on a machine where nobody has logged in yet,
    // this instance would otherwise never learn of the first login made in another one.
    PrivateSettingsFile::prepareFolder (settings.getFile());

    if (! settingsWatcher.isWatching (settingsFolder()))
        settingsWatcher.addFolder (settingsFolder());

    settingsWatcher.addListener (this);
}

VolsnapPluginAudioProcessor::~VolsnapPluginAudioProcessor()
{
    destructionAccess.acquire();
    messageThread.cancel();
    syncPool.removeAllJobs (true, removeJobsTimeoutMs);
    picturePool.removeAllJobs (true, removeJobsTimeoutMs);
    requestPool.removeAllJobs (true, removeJobsTimeoutMs);

    // A job that is still running (its request being aborted) finds the gate closed and
    // leaves this processor alone; closing waits for a job that is publishing right now.
    jobGate->close();

    stopTimer();
    settingsWatcher.removeListener (this);
}

juce::File VolsnapPluginAudioProcessor::settingsFileLocation()
{
    // Where JUCE's PropertiesFile keeps an application's settings: the file stays where
    // every build before looked for it.
    juce::PropertiesFile::Options options;
    options.applicationName = "Volsnap";
    options.filenameSuffix = ".ini";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options.getDefaultFile();
}

juce::File VolsnapPluginAudioProcessor::settingsFolder()
{
    return settingsFileLocation().getParentDirectory();
}

//==============================================================================
const juce::String VolsnapPluginAudioProcessor::getName() const { return "Volsnap"; }

void VolsnapPluginAudioProcessor::prepareToPlay (double, int) {}
void VolsnapPluginAudioProcessor::releaseResources() {}

bool VolsnapPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void VolsnapPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    transport.recordBlock (getPlayHead());

    const auto inputChannels = getTotalNumInputChannels();
    const auto outputChannels = getTotalNumOutputChannels();

    for (auto channel = inputChannels; channel < outputChannels; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // The host shares the buffer in place: the input already is the output.
    for (auto channel = 0; channel < inputChannels; ++channel)
        juce::ignoreUnused (buffer.getWritePointer (channel));
}

double VolsnapPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VolsnapPluginAudioProcessor::acceptsMidi() const { return false; }
bool VolsnapPluginAudioProcessor::producesMidi() const { return false; }
bool VolsnapPluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VolsnapPluginAudioProcessor::createEditor()
{
    return new VolsnapPluginAudioProcessorEditor (*this);
}

bool VolsnapPluginAudioProcessor::hasEditor() const { return true; }

int VolsnapPluginAudioProcessor::getNumPrograms() { return 1; }
int VolsnapPluginAudioProcessor::getCurrentProgram() { return 0; }
void VolsnapPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String VolsnapPluginAudioProcessor::getProgramName (int) { return programName; }
void VolsnapPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void VolsnapPluginAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const MessageThreadAccess access;
    hostTrackName = properties.name;
}

//==============================================================================
void VolsnapPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const MessageThreadAccess access;
    auto copy = valueTreeState.copyState();

    if (SessionProperties::readText (copy, SessionProperties::selectedTrackId).isEmpty())
        clearSessionBinding (copy);

    copy.setProperty (SessionProperties::pluginVersion, 1, nullptr);
    copy.removeProperty (SessionProperties::dummy, nullptr);
    copy.removeProperty (SessionProperties::trigger, nullptr);

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void VolsnapPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const MessageThreadAccess access;

    // A chunk we cannot take whole leaves the session as it is.
    if (auto restored = SessionChunk::read (data, sizeInBytes, valueTreeState.state.getType()); restored.isValid())
        valueTreeState.replaceState (restored);
}

//==============================================================================
void VolsnapPluginAudioProcessor::triggerRefresh()
{
    // The shared random generator is not thread-safe either: draw on the message thread.
    messageThread.call ([this]
                        {
                            valueTreeState.state.setProperty (SessionProperties::trigger,
                                                              juce::Random::getSystemRandom().nextInt64(),
                                                              nullptr);
                        });
}

void VolsnapPluginAudioProcessor::setTrigger (const juce::var& value)
{
    messageThread.call ([this, value] { valueTreeState.state.setProperty (SessionProperties::trigger, value, nullptr); });
}

void VolsnapPluginAudioProcessor::markSessionChanged()
{
    // The binding and the picture archive are no parameters: without this flag a host has no
    // reason to count the session as modified, and closing it unsaved would lose them.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));

    const auto current = static_cast<float> (static_cast<double> (
        valueTreeState.state.getProperty (SessionProperties::dummy, 0.0)));
    constexpr float step = 0.1f;
    const float next = current < 1.0f ? current + step : 0.0f;

    valueTreeState.state.setProperty (SessionProperties::dummy, static_cast<double> (next), nullptr);
}

void VolsnapPluginAudioProcessor::clearSessionBinding (juce::ValueTree& tree)
{
    using namespace SessionProperties;

    for (const auto& name : { userAccountId, userId, userEmail, selectedProjectId, selectedProjectTitle,
                              selectedVersionId, selectedVersionTitle, selectedTrackTitle })
        tree.setProperty (name, juce::String(), nullptr);

    tree.setProperty (imageIndex, 0, nullptr);
    tree.removeProperty (pictures, nullptr);
    tree.removeProperty (positions, nullptr);
}

void VolsnapPluginAudioProcessor::resetUser()
{
    {
        const juce::ScopedLock lock (dataLock);
        userData = nlohmann::json::object();
        setProjectsData (nlohmann::json::object());

        auto& status = sessionStatus["status"];
        status["logged"] = false;
        status["fromAnotherUser"] = false;
        status["userAccountId"] = nullptr;
        status["userId"] = nullptr;
        status["userEmail"] = nullptr;

        // Nobody is logged in now: the next user sync sets the header again for its token.
        requestTemplate.header ("Authorization", {});
    }

    triggerRefresh();
}

void VolsnapPluginAudioProcessor::openLoginPopup()
{
    setLoginPopupShown (true);
}

void VolsnapPluginAudioProcessor::closeLoginPopup()
{
    setLoginPopupShown (false);
}

void VolsnapPluginAudioProcessor::setLoginPopupShown (bool shown)
{
    {
        const juce::ScopedLock lock (dataLock);
        sessionStatus["status"]["showLoginPopup"] = shown;
    }

    triggerRefresh();
}

//==============================================================================
juce::String VolsnapPluginAudioProcessor::readUserToken()
{
    // dataLock orders this against the settings watcher, which closes and reopens the file.
    const juce::ScopedLock lock (dataLock);
    return settings.getValue (userTokenKey);
}

void VolsnapPluginAudioProcessor::writeUserToken (const juce::String& token)
{
    const juce::ScopedLock lock (dataLock);

    // A file that may not be read holds no login: this one replaces it.
    if (settings.getValue (userTokenKey) != token)
        loginChanged();

    // The token is a secret: nobody but the user may read the file or its folder.
    PrivateSettingsFile::prepareFolder (settings.getFile());
    settings.setValue (userTokenKey, token);
    PrivateSettingsFile::restrictFile (settings.getFile());
}

juce::String VolsnapPluginAudioProcessor::readUserTokenFromDisk() const
{
    const auto values = SettingsFile::read (settings.getFile());
    return values.has_value() ? (*values)[userTokenKey] : juce::String();
}

juce::uint64 VolsnapPluginAudioProcessor::currentLogin() const
{
    const juce::ScopedLock lock (dataLock);
    return loginGeneration;
}

void VolsnapPluginAudioProcessor::loginChanged()
{
    ++loginGeneration;
    requestTemplate.header ("Authorization", {});
}

void VolsnapPluginAudioProcessor::logout()
{
    // The login ends before anything is reset: a sync still answering for it then finds it
    // gone and publishes nothing, instead of logging this instance in again.
    writeUserToken ({});

    messageThread.call ([this]
                        {
                            auto& state = valueTreeState.state;

                            if (SessionProperties::readText (state, SessionProperties::selectedTrackId).isEmpty())
                                clearSessionBinding (state);
                        });

    {
        const juce::ScopedLock lock (dataLock);
        setProjectsData (nlohmann::json::object());
        userData = nlohmann::json::object();
    }

    resetUser();
    triggerRefresh();
}

//==============================================================================
void VolsnapPluginAudioProcessor::timerCallback()
{
    startSyncRound (SyncAnswers::recent);
}

void VolsnapPluginAudioProcessor::syncNow()
{
    startSyncRound (SyncAnswers::fresh);
}

void VolsnapPluginAudioProcessor::startSyncRound (SyncAnswers answers)
{
    {
        // Each round may try once more what failed in the last one.
        const juce::ScopedLock lock (dataLock);
        failedDownloads.clear();
    }

    startUserSync (readUserToken(), answers);
    startProjectsSync (answers);
    triggerRefresh();
}

void VolsnapPluginAudioProcessor::startUserSync (const juce::String& token, SyncAnswers answers)
{
    const auto login = currentLogin();
    const auto key = UserSyncJob::queueKey (userSyncName, token, login) + queueKeySuffix (answers);

    if (pendingSyncs.add (key))
        syncPool.addJob (new UserSyncJob (*this, userSyncName, token, login, oldestRequestFor (answers), key));
}

void VolsnapPluginAudioProcessor::startProjectsSync (SyncAnswers answers)
{
    const auto key = projectsSyncName + queueKeySuffix (answers);

    if (pendingSyncs.add (key))
        syncPool.addJob (new ProjectsSyncJob (*this, projectsSyncName, oldestRequestFor (answers), key));
}

void VolsnapPluginAudioProcessor::loginWithToken (const juce::String& token)
{
    // A login (a new one, or the stored one of an instance being opened) starts from what the
    // service says now.
    writeUserToken (token);
    startUserSync (token, SyncAnswers::fresh);
    startProjectsSync (SyncAnswers::fresh);
    refreshPictures();

    {
        const juce::ScopedLock lock (dataLock);
        sessionStatus["status"]["showLoginPopup"] = false;
    }

    triggerRefresh();
}

void VolsnapPluginAudioProcessor::fileChanged (const juce::File&, FolderChange)
{
    juce::String oldToken, newToken;

    {
        // The user sync may be writing the token (a logout) on the sync thread: dataLock
        // keeps the settings objects whole while they are closed and opened again.
        const juce::ScopedLock lock (dataLock);
        oldToken = readUserToken();
        settings.close();
        newToken = readUserToken();

        if (newToken != oldToken)
            loginChanged();
    }

    if (newToken == oldToken)
        return;

    // The login another instance made is checked by this instance itself.
    if (newToken.isNotEmpty())
        startUserSync (newToken, SyncAnswers::own);
    else
        resetUser();
}

void VolsnapPluginAudioProcessor::setProjectsData (nlohmann::json document)
{
    projectsDocument = std::make_shared<const nlohmann::json> (std::move (document));
}

ApiRequest VolsnapPluginAudioProcessor::copyRequestTemplate() const
{
    const juce::ScopedLock lock (dataLock);
    return requestTemplate;
}

void VolsnapPluginAudioProcessor::setAuthorization (const juce::String& value)
{
    const juce::ScopedLock lock (dataLock);
    requestTemplate.header ("Authorization", value);
}

//==============================================================================
namespace
{
    PictureTables tablesOf (VolsnapPluginAudioProcessor& processor)
    {
        return { processor.pictureOrder,
                 processor.pictureImages,
                 processor.fullSizeImages,
                 processor.pictureDescriptions,
                 processor.pictureFiles };
    }

    struct SelectedIds
    {
        juce::String project, version, track;

        explicit SelectedIds (const juce::ValueTree& state) :
            project (SessionProperties::readText (state, SessionProperties::selectedProjectId)),
            version (SessionProperties::readText (state, SessionProperties::selectedVersionId)),
            track (SessionProperties::readText (state, SessionProperties::selectedTrackId))
        {
        }

        bool complete() const { return project.isNotEmpty() && version.isNotEmpty() && track.isNotEmpty(); }
    };

    /** An archive property's bytes; an absent property, or one of another type, reads as nothing. */
    const juce::MemoryBlock* archiveBlock (const juce::ValueTree& state, const juce::Identifier& name)
    {
        const auto* value = state.getPropertyPointer (name);
        const auto* block = value != nullptr ? value->getBinaryData() : nullptr;

        // Larger than any archive we write: a chunk made to exhaust the host, read as no archive.
        if (block != nullptr && static_cast<juce::int64> (block->getSize()) > InputLimits::maximumArchiveBytes)
            return nullptr;

        return block;
    }

    PictureArchive::TextTable decodeArchiveTable (const juce::ValueTree& state, const juce::Identifier& name)
    {
        const auto* block = archiveBlock (state, name);
        return block != nullptr ? PictureArchive::decodeTable (*block) : PictureArchive::TextTable();
    }

    /** Takes the requested pictures that the session's archive holds from there instead of
        the network, so that a file the service cannot hand out any more is not lost from
        the archive when it is rewritten. */
    std::map<juce::String, PictureFile> takeFromArchive (const juce::ValueTree& state,
                                                         std::vector<PictureBatchDownload::Request>& requests,
                                                         DecodingBudget& budget)
    {
        std::map<juce::String, PictureFile> pictures;

        if (requests.empty() || archiveBlock (state, SessionProperties::pictures) == nullptr)
            return pictures;

        const auto archived = decodeArchiveTable (state, SessionProperties::pictures);

        requests.erase (std::remove_if (requests.begin(),
                                        requests.end(),
                                        [&] (const PictureBatchDownload::Request& request)
                                        {
                                            const auto file = archived.find (request.id);

                                            if (file == archived.end())
                                                return false;

                                            auto picture = PictureFile::fromBase64 (file->second, &budget);

                                            if (! picture.has_value())
                                                return false;

                                            pictures.emplace (request.id, std::move (*picture));
                                            return true;
                                        }),
                        requests.end());

        return pictures;
    }
}

void VolsnapPluginAudioProcessor::refreshPictures()
{
    // Whatever an earlier rebuild still fetches belongs to the binding it was made for.
    cancelPictureRefresh();

    auto& state = valueTreeState.state;
    const SelectedIds selected (state);

    if (! selected.complete())
    {
        clearPictures();
        return;
    }

    std::shared_ptr<PictureRefresh> refresh;
    std::vector<PictureBatchDownload::Request> requests;

    {
        const juce::ScopedLock lock (dataLock);
        const auto* items = ProjectsDocument::findTrackItems (projectsData(), selected.project, selected.version, selected.track);

        // Items of any other shape are as good as none: the archive is the better source then.
        if (items != nullptr && items->is_object())
        {
            refresh = std::make_shared<PictureRefresh> (*items);
            requests = refresh->missingPictures (tablesOf (*this));
        }
    }

    if (refresh == nullptr)
    {
        restorePictureArchive();
        return;
    }

    // What the session's archive holds shows at once; the rest follows as it arrives. Both
    // decode within one budget.
    const auto budget = std::make_shared<DecodingBudget>();
    auto archived = takeFromArchive (state, requests, *budget);

    {
        // A file that failed is tried again in the next sync round, not at every rebuild.
        const juce::ScopedLock lock (dataLock);
        requests.erase (std::remove_if (requests.begin(),
                                        requests.end(),
                                        [this] (const PictureBatchDownload::Request& request)
                                        { return failedDownloads.count (request.address) > 0; }),
                        requests.end());
    }

    applyPictures (*refresh, std::move (archived));

    if (requests.empty())
    {
        writePictureArchive();
        triggerRefresh();
        return;
    }

    runningPictureRefresh = refresh;
    picturePool.addJob (new PictureRefreshJob (*this, refresh, std::move (requests), budget));
    triggerRefresh();
}

void VolsnapPluginAudioProcessor::applyPictures (const PictureRefresh& refresh,
                                                 std::map<juce::String, PictureFile> pictures)
{
    int numRemoved = 0;

    {
        const juce::ScopedLock lock (dataLock);
        auto tables = tablesOf (*this);
        numRemoved = refresh.apply (tables, std::move (pictures));
    }

    for (int i = 0; i < numRemoved; ++i)
        triggerRefresh();
}

void VolsnapPluginAudioProcessor::pictureFetched (const std::shared_ptr<const PictureRefresh>& refresh,
                                                  const PictureBatchDownload::Request& request,
                                                  std::optional<PictureFile> picture)
{
    if (refresh == nullptr || refresh != runningPictureRefresh)
        return;

    if (! picture.has_value())
    {
        rememberFailedDownload (request.address);
        return;
    }

    std::map<juce::String, PictureFile> arrived;
    arrived.emplace (request.id, std::move (*picture));
    applyPictures (*refresh, std::move (arrived));
    triggerRefresh();
}

void VolsnapPluginAudioProcessor::pictureRefreshFinished (const std::shared_ptr<const PictureRefresh>& refresh)
{
    if (refresh == nullptr || refresh != runningPictureRefresh)
        return;

    runningPictureRefresh.reset();
    writePictureArchive();
    triggerRefresh();
}

void VolsnapPluginAudioProcessor::cancelPictureRefresh()
{
    if (runningPictureRefresh == nullptr)
        return;

    runningPictureRefresh.reset();

    // Asks the running download to stop without waiting for it: its late arrivals are dropped.
    JobsNamed refreshJobs (PictureRefreshJob::jobName);
    picturePool.removeAllJobs (true, 0, &refreshJobs);
}

void VolsnapPluginAudioProcessor::clearPictures()
{
    cancelPictureRefresh();

    auto& state = valueTreeState.state;
    state.setProperty (SessionProperties::imageIndex, 0, nullptr);
    state.removeProperty (SessionProperties::pictures, nullptr);
    state.removeProperty (SessionProperties::positions, nullptr);

    {
        const juce::ScopedLock lock (dataLock);
        tablesOf (*this).clear();
        archiveLeavesPicturesOut = false;
    }

    triggerRefresh();
}

GalleryPosition VolsnapPluginAudioProcessor::galleryPosition() const
{
    const auto index = SessionProperties::readInt (valueTreeState.state, SessionProperties::imageIndex, 0);

    const juce::ScopedLock lock (dataLock);
    return GalleryPosition (pictureOrder, pictureImages, index);
}

nlohmann::json VolsnapPluginAudioProcessor::currentPicture() const
{
    const SelectedIds selected (valueTreeState.state);
    const auto currentId = galleryPosition().pictureId();

    const juce::ScopedLock lock (dataLock);
    const auto* items = ProjectsDocument::findTrackItems (projectsData(), selected.project, selected.version, selected.track);
    const auto* item = items != nullptr ? ProjectsDocument::findPictureItem (*items, currentId) : nullptr;

    return item != nullptr ? *item : nlohmann::json();
}

int VolsnapPluginAudioProcessor::numPicturesWithImage() const
{
    const juce::ScopedLock lock (dataLock);
    return static_cast<int> (pictureImages.size());
}

void VolsnapPluginAudioProcessor::nextPicture()
{
    if (const auto position = galleryPosition(); ! position.isEmpty())
        valueTreeState.state.setProperty (SessionProperties::imageIndex, position.indexOfNext(), nullptr);
}

void VolsnapPluginAudioProcessor::previousPicture()
{
    if (const auto position = galleryPosition(); ! position.isEmpty())
        valueTreeState.state.setProperty (SessionProperties::imageIndex, position.indexOfPrevious(), nullptr);
}

bool VolsnapPluginAudioProcessor::isReadOnly() const
{
    const juce::ScopedLock lock (dataLock);
    const auto& status = JsonMembers::read (sessionStatus, "status");

    return ! JsonMembers::isTrue (status, "logged")
        || JsonMembers::isTrue (status, "fromAnotherUser")
        || JsonMembers::isTrue (status, "selectedProjectNotFound")
        || JsonMembers::isTrue (status, "selectedVersionNotFound")
        || JsonMembers::isTrue (status, "selectedTrackNotFound");
}

void VolsnapPluginAudioProcessor::writePictureArchive()
{
    juce::StringArray order;
    PictureArchive::TextTable files, descriptions;

    {
        const juce::ScopedLock lock (dataLock);
        order = pictureOrder;
        files = pictureFiles;
        descriptions = pictureDescriptions;
    }

    auto& state = valueTreeState.state;

    auto write = [&] (const juce::Identifier& name, juce::MemoryBlock block)
    {
        if (const auto* current = archiveBlock (state, name); current != nullptr && *current == block)
            return;

        state.setProperty (name, juce::var (std::move (block)), nullptr);
        markSessionChanged();
    };

    auto positionsBlock = PictureArchive::encodeOrder (order);
    auto descriptionsBlock = PictureArchive::encodeTable (descriptions);

    // The archive stays within what a chunk may be when it is read back (SessionChunk): each
    // block travels as Base64 (four characters for three bytes) beside a few hundred bytes
    // of binding. A chunk the reader refused would lose the binding with the pictures, so
    // the pictures that do not fit are left out instead.
    constexpr juce::int64 bindingReserve = 64 * 1024;
    const auto roomInChunk = (InputLimits::maximumSessionChunkBytes - bindingReserve) * 3 / 4
                             - static_cast<juce::int64> (positionsBlock.getSize() + descriptionsBlock.getSize());
    const auto stored = PictureArchive::fitting (files, order, std::min (InputLimits::maximumArchiveBytes, roomInChunk));

    {
        const juce::ScopedLock lock (dataLock);
        archiveLeavesPicturesOut = stored.size() < files.size();
    }

    write (SessionProperties::positions, std::move (positionsBlock));
    write (SessionProperties::pictures, PictureArchive::encodeTable (stored));
    write (SessionProperties::descriptions, std::move (descriptionsBlock));
}

bool VolsnapPluginAudioProcessor::sessionArchiveLeavesPicturesOut() const
{
    const juce::ScopedLock lock (dataLock);
    return archiveLeavesPicturesOut;
}

void VolsnapPluginAudioProcessor::restorePictureArchive()
{
    auto& state = valueTreeState.state;

    if (archiveBlock (state, SessionProperties::pictures) == nullptr)
        return;

    const auto files = decodeArchiveTable (state, SessionProperties::pictures);
    const auto descriptions = decodeArchiveTable (state, SessionProperties::descriptions);
    const auto* orderBlock = archiveBlock (state, SessionProperties::positions);
    auto order = orderBlock != nullptr ? PictureArchive::decodeOrder (*orderBlock) : juce::StringArray();

    std::map<juce::String, PictureFile> pictures;
    DecodingBudget budget;

    for (const auto& [id, text] : files)
        if (auto picture = PictureFile::fromBase64 (text, &budget))
            pictures.emplace (id, std::move (*picture));

    {
        const juce::ScopedLock lock (dataLock);
        auto tables = tablesOf (*this);
        tables.order = std::move (order);

        for (auto& [id, picture] : pictures)
        {
            tables.store (id, std::move (picture));

            if (const auto description = descriptions.find (id); description != descriptions.end())
                tables.describe (id, description->second);
        }
    }

    state.setProperty (SessionProperties::imageIndex, 0, nullptr);
    triggerRefresh();
}

void VolsnapPluginAudioProcessor::requestFullSizePicture (const juce::String& pictureId)
{
    const auto jobName = PictureDownloaderJob::jobNameFor (pictureId);

    if (picturePool.getNamesOfAllJobs (false).contains (jobName))
        return;

    // The gallery asks at every paint: a file that failed waits for the next sync round.
    if (downloadFailed (fullSizeAddressOf (pictureId)))
        return;

    picturePool.addJob (new PictureDownloaderJob (*this, jobName, pictureId));
}

juce::String VolsnapPluginAudioProcessor::fullSizeAddressOf (const juce::String& pictureId) const
{
    const auto selection = boundSelection();

    if (selection.projectId.isEmpty() || selection.versionId.isEmpty() || selection.trackId.isEmpty())
        return {};

    const juce::ScopedLock lock (dataLock);
    const auto* items = ProjectsDocument::findTrackItems (projectsData(), selection.projectId, selection.versionId, selection.trackId);

    if (items == nullptr)
        return {};

    const auto* item = ProjectsDocument::findPictureItem (*items, pictureId);

    if (item == nullptr || ! PictureItem::isPicture (*item))
        return {};

    return PictureItem::readText (*item, { "url", "full" });
}

void VolsnapPluginAudioProcessor::rememberFailedDownload (const juce::String& address)
{
    if (address.isEmpty())
        return;

    const juce::ScopedLock lock (dataLock);
    failedDownloads.insert (address);
}

bool VolsnapPluginAudioProcessor::downloadFailed (const juce::String& address) const
{
    const juce::ScopedLock lock (dataLock);
    return failedDownloads.count (address) > 0;
}

//==============================================================================
VolsnapPluginAudioProcessor::TrackCreation VolsnapPluginAudioProcessor::checkTrackCreation (const juce::String& title) const
{
    {
        const juce::ScopedLock lock (dataLock);
        const auto& status = JsonMembers::read (sessionStatus, "status");

        if (! JsonMembers::isTrue (status, "logged"))
            return TrackCreation::notLoggedIn;

        if (JsonMembers::isTrue (status, "fromAnotherUser"))
            return TrackCreation::anotherUsersTrack;
    }

    const auto& state = valueTreeState.state;

    if (SessionProperties::readText (state, SessionProperties::selectedProjectId).isEmpty()
        || SessionProperties::readText (state, SessionProperties::selectedVersionId).isEmpty())
        return TrackCreation::noVersionChosen;

    if (title.trim().isEmpty())
        return TrackCreation::noTitle;

    if (isCreatingTrack())
        return TrackCreation::alreadyCreating;

    return TrackCreation::possible;
}

VolsnapPluginAudioProcessor::TrackCreation VolsnapPluginAudioProcessor::createTrack (const juce::String& title)
{
    const auto check = checkTrackCreation (title);

    if (check != TrackCreation::possible)
        return check;

    const auto versionId = SessionProperties::readText (valueTreeState.state, SessionProperties::selectedVersionId);

    runRequest (trackCreationJobName,
                [this, request = TrackCreationRequest::make (copyRequestTemplate(), versionId, title)] (
                    RequestCancellation& cancellation) mutable -> RequestJob::Completion
                {
                    if (! TrackCreationRequest::succeeded (request.execute (&cancellation)))
                        return {};

                    return [this] { syncNow(); };
                });

    return check;
}

bool VolsnapPluginAudioProcessor::isCreatingTrack() const
{
    return isRequestPending (trackCreationJobName);
}

//==============================================================================
void VolsnapPluginAudioProcessor::runRequest (const juce::String& jobName, RequestJob::Work work)
{
    requestPool.addJob (new RequestJob (jobName, *this, std::move (work)));
}

void VolsnapPluginAudioProcessor::cancelRequests (const juce::String& jobName)
{
    JobsNamed named (jobName);
    requestPool.removeAllJobs (true, 0, &named);
}

bool VolsnapPluginAudioProcessor::isRequestPending (const juce::String& jobName) const
{
    return requestPool.getNamesOfAllJobs (false).contains (jobName);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VolsnapPluginAudioProcessor();
}
