#include "plugin/VolsnapPluginAudioProcessor.h"

#include "model/SessionProperties.h"
#include "plugin/FrozenStateTree.h"
#include "plugin/SessionChunk.h"
#include "plugin/SessionChunkWriter.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

namespace
{
    constexpr int removeJobsTimeoutMs = 250;
}

const juce::Identifier VolsnapPluginAudioProcessor::stateType { "savedParams" };
const char* const VolsnapPluginAudioProcessor::programName = "Default";

//==============================================================================
VolsnapPluginAudioProcessor::VolsnapPluginAudioProcessor (FolderEventSource::Kind settingsSource,
                                                          std::shared_ptr<FullSizePictureCache> fullSizePictures,
                                                          std::chrono::milliseconds openingAnswerAge) :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    fullSizePictureCache (fullSizePictures != nullptr ? std::move (fullSizePictures) : sharedWork->fullSizePictures),
    scheduler (jobContext, syncPool, login, account, catalogue, pictures, changes, openingAnswerAge),
    settingsWatcher (settingsWatchers->watcher (settingsSource))
{
    const MessageThreadAccess access;

    auto dummy = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dummy", 1 },
                                                              "Dummy",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f, 1.0f),
                                                              0.0f);
    dummyParameter = dummy.get();
    addParameter (dummy.release());

    valueTreeState.state = juce::ValueTree (stateType);

    // A folder is watched only if it exists: on a machine where nobody has logged in yet,
    // this instance would otherwise never learn of the first login made in another one. It is
    // watched before the stored login is read, so that a login stored right after is heard of.
    const auto settingsFolder = login.prepareFolder();

    if (! settingsWatcher.isWatching (settingsFolder))
        settingsWatcher.addFolder (settingsFolder);

    settingsWatcher.addListener (this);

    scheduler.start();
}

VolsnapPluginAudioProcessor::~VolsnapPluginAudioProcessor()
{
    destructionAccess.acquire();
    messageThread.cancel();

    // A change of the login this instance asked for is still made (LoginWriter); only its
    // outcome is no longer told here.
    login.stopHearingWrites();
    syncPool.removeAllJobs (true, removeJobsTimeoutMs);
    picturePool.removeAllJobs (true, removeJobsTimeoutMs);
    requestPool.removeAllJobs (true, removeJobsTimeoutMs);

    // A job that is still running (its request being aborted) finds the gate closed and
    // leaves the models alone; closing waits for a job that is publishing right now.
    jobGate->close();

    settingsWatcher.removeListener (this);
}

void VolsnapPluginAudioProcessor::fileChanged (const juce::File&, FolderChange)
{
    scheduler.settingsChanged();
}

void VolsnapPluginAudioProcessor::tellHostSessionChanged()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void VolsnapPluginAudioProcessor::takeRestoredState (const juce::ValueTree& restored)
{
    valueTreeState.replaceState (restored);

    // The session may have been saved long ago, or by another program: its archive is
    // brought up to what the service holds now, whether or not an editor is open.
    pictures.sessionRestored();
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
    // A host may ask from a thread of its own while its UI thread waits for that thread:
    // only the message thread reads the live tree, any other the snapshot, never waiting.
    // Either way the archive's bytes are shared with the snapshot rather than copied.
    juce::ValueTree saved;

    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        stateSnapshot.applyHandedOver();
        saved = FrozenStateTree::freeze (valueTreeState.state, *stateSnapshot.latest());
    }
    else
    {
        saved = stateSnapshot.latest()->createCopy();
    }

    if (SessionProperties::readText (saved, SessionProperties::selectedTrackId).isEmpty())
        SessionBinding::clearSessionBinding (saved);

    saved.setProperty (SessionProperties::pluginVersion, 1, nullptr);
    saved.removeProperty (SessionProperties::dummy, nullptr);
    saved.removeProperty (SessionProperties::trigger, nullptr);

    // The bytes copyXmlToBinary would write for the tree's XML, written once, straight
    // into the host's block.
    SessionChunkWriter::write (saved, destData);
}

void VolsnapPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A chunk we cannot take whole leaves the session as it is.
    const auto restored = SessionChunk::read (data, sizeInBytes, stateType);

    if (! restored.isValid())
        return;

    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        stateSnapshot.applyHandedOver();
        takeRestoredState (restored);
        return;
    }

    // From another thread the state waits for the message thread, in place of any handed
    // over before it that the message thread has not taken yet; the host reads it back at
    // once all the same.
    if (stateSnapshot.handOver (restored))
        messageThread.post ([this] { stateSnapshot.applyPosted(); });
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VolsnapPluginAudioProcessor();
}
