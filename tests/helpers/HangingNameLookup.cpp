/*
 * Defines the process's own getaddrinfo, so code that resolves names through that symbol lands
 * here first. Names with the suffix sleep and fail while two counters track them; the rest are
 * forwarded. The counters are atomic because they change on whichever threads do the lookups.
 */
#include "helpers/HangingNameLookup.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <netdb.h>
#endif

namespace
{
    constexpr const char* hangingSuffix = ".hang.test";

    std::atomic<int> hangMs { 4000 };
    std::atomic<int> hanging { 0 };
    std::atomic<int> started { 0 };

    bool hangs (const char* name)
    {
        const auto length = name != nullptr ? std::strlen (name) : 0;
        const auto suffixLength = std::strlen (hangingSuffix);
        // At least one character must precede the suffix: "volsnap.hang.test" (17 characters) is
        // compared from offset 7, while a null name or the bare suffix does not match.
        return length > suffixLength && std::strcmp (name + length - suffixLength, hangingSuffix) == 0;
    }
}

std::string HangingNameLookup::address (const std::string& path) { return std::string ("http://volsnap") + hangingSuffix + path; }

void HangingNameLookup::setHangMs (int milliseconds) { hangMs = milliseconds; }

int HangingNameLookup::numStarted() { return started; }

int HangingNameLookup::numHanging() { return hanging; }

int HangingNameLookup::numThreadsOutsideLookups()
{
    // A lookup may end while the threads are counted: counted again then.
    for (;;)
    {
        const auto before = hanging.load();
        const auto threads = juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);

        // With 12 thread entries and 3 lookups hanging before and after the count, the result is
        // 9.
        if (hanging == before)
            return threads - before;
    }
}

#if JUCE_LINUX
extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (hangs (node))
    {
        ++started;
        ++hanging;
        std::this_thread::sleep_for (std::chrono::milliseconds (hangMs.load()));
        --hanging;
        return EAI_AGAIN;
    }

    using Lookup = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    // RTLD_NEXT searches past this definition, so the forwarded call does not come back here.
    static const auto libraryLookup = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return libraryLookup (node, service, hints, result);
}
#endif
