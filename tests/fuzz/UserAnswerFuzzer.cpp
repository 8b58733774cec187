// The body of the service's answer to "/me", published as a user sync publishes it.

#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = FuzzEnvironment::get();
    auto& processor = environment.processor();

    const auto answer = FuzzEnvironment::answer (200, data, size);

    processor.account.publishUserAnswer (answer, processor.currentLogin());

    juce::ignoreUnused (processor.isReadOnly());
    environment.runPostedMessages();
    return 0;
}
