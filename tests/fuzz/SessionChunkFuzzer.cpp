// The session chunk a host hands back, as a project file someone sent may carry it: the
// restore, then what the plug-in does with a restored session (archive, gallery steps, save).

#include "../helpers/SameTree.h"
#include "FuzzEnvironment.h"
#include "plugin/SessionChunk.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = FuzzEnvironment::get();
    auto& processor = environment.processor();

    // The one-pass reader gives the tree JUCE's reader gives, or refuses as it does.
    const auto read = SessionChunk::read (data, static_cast<int> (size), VolsnapPluginAudioProcessor::stateType);

    if (! isSameTree (read, SessionChunk::readThroughJuce (data, static_cast<int> (size), VolsnapPluginAudioProcessor::stateType)))
        __builtin_trap();

    processor.setStateInformation (data, static_cast<int> (size));
    processor.refreshPictures();
    processor.nextPicture();
    processor.previousPicture();
    processor.previousPicture();
    juce::ignoreUnused (processor.currentPicture(), processor.isReadOnly());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // What was saved restores to itself.
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);

    if (savedAgain != saved)
        __builtin_trap();

    environment.runPostedMessages();
    return 0;
}
