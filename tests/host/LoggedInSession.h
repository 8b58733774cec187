#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "helpers/ServiceFixture.h"

/**
    A hosted Volsnap instance of a logged-in user, bound to a track with pictures: the
    reference service runs on 127.0.0.1, the user's login token is in the shared settings
    file before the host creates the instance (so the instance logs in and queues a user
    and a projects sync at once), and the host restores a session bound to the user's
    demo track.
*/
class LoggedInSession
{
public:
    /** The demo user, and the track of the user's account that the session is bound to. */
    static constexpr const char* userEmail = ServiceFixture::alice;

    /** answerDelayMs holds back the service's answers to the user and projects requests, so
        that the syncs publish later than the instance's first moments. */
    explicit LoggedInSession (int answerDelayMs = 0);

    /** Destroys the instance, then logs out in the settings file. */
    ~LoggedInSession();

    juce::AudioPluginInstance& instance() { return *plugin; }
    ReferenceService& service() { return fixture.service(); }

    ReferenceService::DemoTrack boundTrack() const { return track; }

    /** The track beside the bound one in the same version (the user's account can see it too). */
    static ReferenceService::DemoTrack neighbourTrack (const ReferenceService::DemoTrack& track);

    /** A session chunk (the component's state) bound to the track, in the user's name. */
    static juce::MemoryBlock boundTo (const ReferenceService::DemoTrack& track);

    /** Stores a freshly issued token of the same user in the shared settings file, as a login
        in another instance does; returns it. */
    std::string renewLogin();

    /** The session element the instance saves now (null when it saves none). */
    std::unique_ptr<juce::XmlElement> savedSession();

    LoggedInSession (const LoggedInSession&) = delete;
    LoggedInSession& operator= (const LoggedInSession&) = delete;

private:
    ServiceFixture fixture;
    ReferenceService::DemoTrack track;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
