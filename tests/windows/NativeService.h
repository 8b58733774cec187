#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The reference service as the Windows tests reach it: the Linux volsnap-service program,
    started by run-under-wine on 127.0.0.1 and named by VOLSNAP_SERVICE_URL (which the hosted
    plug-in reads as well), asked over HTTP through Windows' own internet API.
*/
namespace NativeService
{
    /** A demo user of the service. */
    struct User
    {
        juce::String id, email, name, accountId;
    };

    /** Alice: her account holds the track below, with three pictures. */
    User alice();

    /** One request as the service's log shows it (tokens blanked out). */
    struct Request
    {
        juce::String method, path;
        bool carriedToken = false; ///< an Authorization header with a value
    };

    /** The service's address, from VOLSNAP_SERVICE_URL. */
    juce::String url();

    /** A token for the user, obtained as the plug-in obtains one: a login code asked for,
        confirmed on the service's confirmation page, then collected. Empty on failure. */
    juce::String issueToken (const User& user);

    /** What the service received so far, in order; clearRequests empties the log. */
    std::vector<Request> requests();
    void clearRequests();

    /** Requests of a method whose path starts with the given text. */
    std::vector<Request> requestsTo (const juce::String& method, const juce::String& pathStart);

    /** From now on the service answers POST /qrtoken/validated with this user's login, as
        it does once a code is confirmed, whatever the code. clearFaults ends it. */
    bool answerEveryLoginPollWith (const User& user, const juce::String& token);
    void clearFaults();

    /** From now on the service answers that method and path with a 302 to the location. */
    bool redirect (const juce::String& method, const juce::String& path, const juce::String& location);
}
