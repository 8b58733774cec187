/*
 * Builds the POST to /tracks, with the title nested in an object of its own beside version_id.
 */
#include "sync/TrackCreationRequest.h"

#include "net/ServiceUrls.h"

ApiRequest TrackCreationRequest::make (const ApiRequest& requestTemplate, const juce::String& versionId, const juce::String& title)
{
    // Reference-counted: the juce::var made below takes it over.
    auto* track = new juce::DynamicObject();
    track->setProperty ("title", title);

    return requestTemplate.post (apiUrl ("/tracks")).field ("version_id", versionId).field ("track", juce::var (track));
}
