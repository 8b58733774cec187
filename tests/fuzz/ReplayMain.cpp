// Runs saved inputs through a fuzz target without libFuzzer: every file named, and every
// file in every folder named. The test build uses it to replay the corpora, so that an
// input that once crashed keeps being tried.

#include "FuzzEnvironment.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char* argv[])
{
    juce::Array<juce::File> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

        if (path.isDirectory())
            inputs.addArray (path.findChildFiles (juce::File::findFiles, true));
        else if (path.existsAsFile())
            inputs.add (path);
        else
        {
            std::fprintf (stderr, "No such input: %s\n", argv[i]);
            return 1;
        }
    }

    inputs.sort();

    if (inputs.isEmpty())
    {
        std::fprintf (stderr, "No inputs to replay\n");
        return 1;
    }

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        input.loadFileAsData (bytes);
        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }

    FuzzEnvironment::get().tearDown();
    std::printf ("Replayed %d inputs\n", inputs.size());
    return 0;
}
