#pragma once

#include <juce_core/juce_core.h>

/** The service's base address: the environment variable VOLSNAP_SERVICE_URL when set,
    else the address the plug-in was built with. No trailing slash. */
juce::String serviceBaseUrl();

/** The base address followed by path (which carries its own leading "/"). */
juce::String serviceUrl (const juce::String& path);

/** The base address, "/api/v1", then path. */
juce::String apiUrl (const juce::String& path);

/** Whether an address from outside may be downloaded or opened in the browser: only
    "http" and "https" ones, so that no answer can make us open a file or run a handler. */
bool isWebAddress (const juce::String& address);
