#include "net/ServiceUrls.h"

#ifndef VOLSNAP_DEFAULT_SERVICE_URL
 #define VOLSNAP_DEFAULT_SERVICE_URL "http://127.0.0.1:8787"
#endif

juce::String serviceBaseUrl()
{
    // Read on every call: cheap, and it lets a test or a launcher point a running
    // process at another service before the first request.
    auto base = juce::SystemStats::getEnvironmentVariable ("VOLSNAP_SERVICE_URL", {}).trim();

    if (base.isEmpty())
        base = VOLSNAP_DEFAULT_SERVICE_URL;

    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    return base;
}

juce::String serviceUrl (const juce::String& path)
{
    return serviceBaseUrl() + path;
}

juce::String apiUrl (const juce::String& path)
{
    return serviceBaseUrl() + "/api/v1" + path;
}

bool isWebAddress (const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false);
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    return (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https")) && rest.isNotEmpty();
}
