#include "FuzzEnvironment.h"

#include <cstdlib>

FuzzEnvironment& FuzzEnvironment::get()
{
    // Never destroyed at exit: JUCE's own statics may be gone by then. Whoever wants an
    // orderly end (the replay) calls tearDown() first.
    static auto* environment = new FuzzEnvironment();
    return *environment;
}

FuzzEnvironment::FuzzEnvironment() :
    home (juce::File::createTempFile ("volsnap-fuzz-home"))
{
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    // Port 9 (discard) is closed on loopback: a request an input may cause fails at once.
    setenv ("VOLSNAP_SERVICE_URL", "http://127.0.0.1:9", 1);

    juceRunning = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

FuzzEnvironment::~FuzzEnvironment() { tearDown(); }

void FuzzEnvironment::tearDown()
{
    if (juceRunning == nullptr)
        return;

    sharedProcessor.reset();
    runPostedMessages();
    juceRunning.reset();
    home.deleteRecursively();
}

VolsnapPluginAudioProcessor& FuzzEnvironment::processor()
{
    if (sharedProcessor == nullptr)
        sharedProcessor = std::make_unique<VolsnapPluginAudioProcessor> (FolderEventSource::Kind::polling);

    return *sharedProcessor;
}

void FuzzEnvironment::runPostedMessages()
{
    // Each turn dispatches one message; the marker is the last one posted.
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });

    while (! *reached)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

ApiResponse FuzzEnvironment::answer (int status, const uint8_t* data, size_t size)
{
    ApiResponse response;
    response.status = status;
    ApiRequest::takeBody (response, juce::MemoryBlock (data, size));
    return response;
}
