// The settings file every instance on the machine shares, as any program of the user may
// have written it: the login token read from it, as a new instance and the watcher do.

#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = FuzzEnvironment::get();
    auto& processor = environment.processor();

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".Volsnap/Volsnap.ini");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    juce::ignoreUnused (processor.readUserTokenFromDisk());

    // The processor's own settings object opens the file afresh, as after a watcher event.
    {
        const juce::ScopedLock lock (processor.dataLock);
        processor.settings.close();
    }

    juce::ignoreUnused (processor.readUserToken());
    environment.runPostedMessages();
    return 0;
}
