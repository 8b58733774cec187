// The body of the service's answer to a login-code request, read as the login popup reads
// it: the code, its QR picture (Base64 of a picture file) and its lifetime.

#include "FuzzEnvironment.h"
#include "sync/JsonMembers.h"
#include "sync/LoginCodeAnswer.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzEnvironment::get();

    const auto answer = FuzzEnvironment::answer (201, data, size);

    if (const auto body = LoginCodeAnswer::read (answer))
    {
        constexpr double defaultSeconds = 600.0;
        juce::ignoreUnused (JsonMembers::text (JsonMembers::read (*body, "token")),
                            LoginCodeAnswer::qrImage (*body),
                            LoginCodeAnswer::lifetime (*body, defaultSeconds));
    }

    return 0;
}
