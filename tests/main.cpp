#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "helpers/TemporaryHome.h"

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
#endif

namespace
{
    /** JUCE loads the X libraries at run time and unloads them when it shuts down; whatever
        Xlib still holds then looks leaked to LeakSanitizer, which reports it without a
        module to name. Keeping them loaded for the whole run keeps that memory reachable. */
    void keepXLibrariesLoadedForLeakChecks()
    {
#if defined(__SANITIZE_ADDRESS__)
        for (const auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1",
                                  "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2" })
            dlopen (name, RTLD_LAZY | RTLD_NODELETE);
#endif
    }
}

int main (int argc, char** argv)
{
    keepXLibrariesLoadedForLeakChecks();

    // No test may touch the real user's settings: the whole run gets a HOME of its own.
    TemporaryHome home;

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
