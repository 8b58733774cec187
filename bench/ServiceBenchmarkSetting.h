#pragma once

#include <juce_events/juce_events.h>

#include "helpers/TemporaryHome.h"
#include "service/ReferenceService.h"

#include <cstdlib>

/** What a benchmark against the reference service runs in: a home folder of its own (so the
    user's login is never touched), JUCE, and the service in this process with the plug-in
    pointed at it. */
struct ServiceBenchmarkSetting
{
    ServiceBenchmarkSetting() { setenv ("VOLSNAP_SERVICE_URL", service.baseUrl().c_str(), 1); }

    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    ReferenceService service;
};
