// The body of the service's answer to "/me", published as a user sync publishes it.

#include "FuzzEnvironment.h"
#include "sync/UserSyncJob.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = FuzzEnvironment::get();
    auto& processor = environment.processor();

    const auto answer = FuzzEnvironment::answer (200, data, size);

    {
        const juce::ScopedLock lock (processor.dataLock);
        UserSyncJob::publish (processor, answer);
    }

    juce::ignoreUnused (processor.isReadOnly());
    environment.runPostedMessages();
    return 0;
}
