#include "plugin/VolsnapPluginAudioProcessor.h"

#include "plugin/SessionProperties.h"
#include "sync/ProjectsSyncJob.h"
#include "sync/UserSyncJob.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

namespace
{
    constexpr int removeJobsTimeoutMs = 250;
    constexpr int settingsSaveDelayMs = 3000;
    constexpr int syncIntervalMs = 30000;

    /** JUCE's XML reader takes a text cut off right after an attribute, or right after a value's
        opening quote, for a complete element. A chunk cut short must not half-restore a session,
        so its text (up to the stored length, the data's end or a zero byte) must end in '>'. */
    bool chunkTextIsComplete (const void* data, int sizeInBytes)
    {
        constexpr int headerSize = 8;
        const auto* text = static_cast<const char*> (data) + headerSize;
        const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
        const auto available = juce::jmin (sizeInBytes - headerSize, storedLength);

        auto end = 0;

        while (end < available && text[end] != 0)
            ++end;

        while (end > 0 && juce::CharacterFunctions::isWhitespace (text[end - 1]))
            --end;

        return end > 0 && text[end - 1] == '>';
    }
}

const juce::Identifier VolsnapPluginAudioProcessor::stateType { "savedParams" };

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
VolsnapPluginAudioProcessor::VolsnapPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr)
{
    auto dummy = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dummy", 1 },
                                                              "Dummy",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f, 1.0f),
                                                              0.0f);
    dummyParameter = dummy.get();
    addParameter (dummy.release());

    settings.setStorageParameters (settingsOptions());

    requestTemplate.header ("Content-Type", "application/json");

    valueTreeState.state = juce::ValueTree (stateType);

    sessionStatus = nlohmann::json::parse (sessionStatusTemplate);

    startTimer (syncIntervalMs);

    const auto token = readUserToken();

    if (token.isNotEmpty())
        loginWithToken (token);
    else
        setAuthorization ({});

    if (auto* userSettings = settings.getUserSettings())
        userSettings->saveIfNeeded();

    // A folder that does not exist yet is not watched: this instance then learns of a
    // login elsewhere only when it is created again.
    if (! settingsWatcher.isWatching (settingsFolder()))
        settingsWatcher.addFolder (settingsFolder());

    settingsWatcher.addListener (this);
}

VolsnapPluginAudioProcessor::~VolsnapPluginAudioProcessor()
{
    messageThread.cancel();
    syncPool.removeAllJobs (true, removeJobsTimeoutMs);
    picturePool.removeAllJobs (true, removeJobsTimeoutMs);

    // A job that is still running (its request being aborted) finds the gate closed and
    // leaves this processor alone; closing waits for a job that is publishing right now.
    jobGate->close();

    stopTimer();
    settingsWatcher.removeListener (this);
}

juce::PropertiesFile::Options VolsnapPluginAudioProcessor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Volsnap";
    options.filenameSuffix = ".ini";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = settingsSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::File VolsnapPluginAudioProcessor::settingsFolder()
{
    return settingsOptions().getDefaultFile().getParentDirectory();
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
const juce::String VolsnapPluginAudioProcessor::getProgramName (int) { return {}; }
void VolsnapPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void VolsnapPluginAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    hostTrackName = properties.name;
}

//==============================================================================
void VolsnapPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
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
    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! chunkTextIsComplete (data, sizeInBytes))
        return;

    // Compared without case, as hosts and older builds may have changed the tag's case.
    if (xml->getTagName().equalsIgnoreCase (valueTreeState.state.getType().toString()))
        valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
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
    updateHostDisplay();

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
        projectsData = nlohmann::json::object();

        auto& status = sessionStatus["status"];
        status["logged"] = false;
        status["fromAnotherUser"] = false;
        status["userAccountId"] = nullptr;
        status["userId"] = nullptr;
        status["userEmail"] = nullptr;
    }

    triggerRefresh();
}

void VolsnapPluginAudioProcessor::openLoginPopup()
{
    {
        const juce::ScopedLock lock (dataLock);
        sessionStatus["status"]["showLoginPopup"] = true;
    }

    triggerRefresh();
}

//==============================================================================
juce::String VolsnapPluginAudioProcessor::readUserToken()
{
    // dataLock orders this against the settings watcher, which closes and reopens the files.
    const juce::ScopedLock lock (dataLock);

    if (auto* userSettings = settings.getUserSettings())
        return userSettings->getValue ("userToken", {});

    return {};
}

void VolsnapPluginAudioProcessor::writeUserToken (const juce::String& token)
{
    const juce::ScopedLock lock (dataLock);

    if (auto* userSettings = settings.getUserSettings())
    {
        userSettings->setValue ("userToken", token);
        userSettings->saveIfNeeded();
    }
}

void VolsnapPluginAudioProcessor::logout()
{
    messageThread.call ([this]
                        {
                            auto& state = valueTreeState.state;

                            if (SessionProperties::readText (state, SessionProperties::selectedTrackId).isEmpty())
                                clearSessionBinding (state);
                        });

    {
        const juce::ScopedLock lock (dataLock);
        projectsData = nlohmann::json::object();
        userData = nlohmann::json::object();
    }

    resetUser();
    writeUserToken ({});
    triggerRefresh();
}

//==============================================================================
void VolsnapPluginAudioProcessor::timerCallback()
{
    startUserSync (readUserToken());
    startProjectsSync();
    triggerRefresh();
}

void VolsnapPluginAudioProcessor::startUserSync (const juce::String& token)
{
    syncPool.addJob (new UserSyncJob (*this, "User sync", token), true);
}

void VolsnapPluginAudioProcessor::startProjectsSync()
{
    syncPool.addJob (new ProjectsSyncJob (*this, "Projects sync"), true);
}

void VolsnapPluginAudioProcessor::loginWithToken (const juce::String& token)
{
    writeUserToken (token);
    startUserSync (token);
    startProjectsSync();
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
        settings.closeFiles();
        newToken = readUserToken();
    }

    if (newToken == oldToken)
        return;

    if (newToken.isNotEmpty())
        startUserSync (newToken);
    else
        resetUser();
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
void VolsnapPluginAudioProcessor::refreshPictures()
{
    // The picture model is being built; until it lands there is nothing to rebuild.
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VolsnapPluginAudioProcessor();
}
