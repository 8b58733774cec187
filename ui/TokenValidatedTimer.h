#pragma once

#include <juce_events/juce_events.h>

#include "net/ApiRequest.h"

class VolsnapPluginAudioProcessor;

/**
    Asks the service, at every tick, whether the login code of the processor's stored
    code answer (qrLoginResponse) has been confirmed, and logs in with the token the
    service then hands out.

    The login popup starts it whenever it has shown a new code; it stops itself on the
    first successful answer, whether or not that answer carried a login. Each tick runs
    its request on the message thread.
*/
class TokenValidatedTimer : public juce::Timer
{
public:
    /** How often the service is asked. */
    static constexpr int pollIntervalMs = 2500;

    explicit TokenValidatedTimer (VolsnapPluginAudioProcessor&);
    ~TokenValidatedTimer() override;

    /** One poll. */
    void timerCallback() override;

private:
    VolsnapPluginAudioProcessor& processor;
    ApiRequest requestTemplate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TokenValidatedTimer)
};
