#pragma once

#include <juce_events/juce_events.h>

#include "net/ApiRequest.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/**
    What the fuzz targets share: JUCE started on the fuzzing thread (which is then the
    message thread, as a host's main thread is), a home folder of their own, a service
    address where nothing listens, and one processor made on first use.

    Every target defines LLVMFuzzerTestOneInput; libFuzzer's main drives it in the fuzzing
    build, and ReplayMain runs the saved inputs through it in the test build.
*/
class FuzzEnvironment
{
public:
    static FuzzEnvironment& get();

    VolsnapPluginAudioProcessor& processor();

    /** Runs what the input posted to the message thread, so that nothing piles up from one
        input to the next. */
    void runPostedMessages();

    /** Destroys the processor and stops JUCE, before the statics of JUCE's leak detector go
        (they would count what a static environment still holds as leaked). Idempotent. */
    void tearDown();

    /** An answer of the service with that status and the bytes as its body, taken in as
        a request takes in the bytes it reads. */
    static ApiResponse answer (int status, const uint8_t* data, size_t size);

    ~FuzzEnvironment();

private:
    FuzzEnvironment();

    juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRunning;
    std::unique_ptr<VolsnapPluginAudioProcessor> sharedProcessor;
};
