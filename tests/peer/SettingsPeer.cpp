// Another Volsnap instance in a process of its own, for the tests of how instances on one
// machine share the login. It uses the HOME and service address it inherits.
//
//     volsnap_settings_peer login TOKEN   logs in with the token, as a confirmed login would
//     volsnap_settings_peer logout        logs out, as the header's button would
//
// Prints "logged=true" or "logged=false" (its own state at the end) and exits 0.

#include <juce_events/juce_events.h>

#include "plugin/VolsnapPluginAudioProcessor.h"

#include <iostream>
#include <memory>

namespace
{
    constexpr int limitMs = 20000;
    constexpr int sliceMs = 5;

    bool busy (VolsnapPluginAudioProcessor& processor) { return processor.syncPool.getNumJobs() > 0 || processor.isWritingLogin(); }

    /** Until the syncs have run and the login's changes are in the file, with what they
        posted to the message thread (a login in the file starts its syncs from there). */
    void finishSyncs (VolsnapPluginAudioProcessor& processor)
    {
        const auto end = juce::Time::getMillisecondCounter() + limitMs;

        do
        {
            while (busy (processor) && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);

            // What was posted before the marker runs before it.
            auto reached = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([reached] { *reached = true; });

            while (! *reached && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
        } while (busy (processor) && juce::Time::getMillisecondCounter() < end);
    }
}

int main (int argc, char** argv)
{
    const juce::StringArray arguments (argv + 1, argc - 1);

    if (arguments.isEmpty() || (arguments[0] == "login" && arguments.size() < 2))
    {
        std::cerr << "usage: volsnap_settings_peer login TOKEN | logout\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    bool logged = false;

    {
        VolsnapPluginAudioProcessor processor;
        finishSyncs (processor);

        if (arguments[0] == "login")
            processor.loginWithToken (arguments[1]);
        else
            processor.logout();

        finishSyncs (processor);

        const juce::ScopedLock lock (processor.dataLock);
        logged = processor.sessionStatus["status"]["logged"] == true;
    }

    std::cout << "logged=" << (logged ? "true" : "false") << std::endl;
    return 0;
}
