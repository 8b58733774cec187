// The body of the service's answer to a poll for a code's confirmation, read for both the
// statuses that carry a meaning: 400 (is the code dead?) and 200 (which login?).

#include "FuzzEnvironment.h"
#include "sync/LoginPollAnswer.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzEnvironment::get();

    for (const auto status : { 400, 200 })
    {
        const auto answer = FuzzEnvironment::answer (status, data, size);
        juce::ignoreUnused (LoginPollAnswer::codeIsDead (answer), LoginPollAnswer::token (answer));
    }

    return 0;
}
