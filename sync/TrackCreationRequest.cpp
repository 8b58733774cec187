#include "sync/TrackCreationRequest.h"

#include "net/ServiceUrls.h"

bool TrackCreationRequest::send (const ApiRequest& requestTemplate,
                                 const juce::String& versionId,
                                 const juce::String& title)
{
    auto* track = new juce::DynamicObject();
    track->setProperty ("title", title);

    // Sent from the message thread, which a service that cannot be reached must not block for long.
    return requestTemplate.withConnectionTimeout (ApiRequest::messageThreadConnectionTimeoutMs)
               .post (apiUrl ("/tracks"))
               .field ("version_id", versionId)
               .field ("track", juce::var (track))
               .execute()
               .status
           == createdStatus;
}
