/*
 * Runs a processor against the service over HTTPS, once with the service's own certificate
 * authority made known through the environment and once without it. The fixture's base is
 * constructed with the HTTPS mode, so a test body only has to bind a track, log in and let the
 * background work end. It then compares the processor's statuses and picture count with what the
 * service recorded.
 */
#include <gtest/gtest.h>

#include "helpers/BackgroundWork.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/SavedEnvironment.h"
#include "model/SessionProperties.h"
#include "net/HttpClient.h"

namespace
{
    ServiceFixture::Mode overHttps()
    {
        ServiceFixture::Mode mode;
        mode.https = true;
        return mode;
    }

    class HttpsService : public ProcessorTest
    {
    protected:
        HttpsService() :
            ProcessorTest (overHttps())
        {
        }

        /** The demo track of Alice's with three pictures. */
        static void bindDemoTrack (VolsnapPluginAudioProcessor& processor)
        {
            auto& state = processor.valueTreeState.state;
            state.setProperty (SessionProperties::selectedProjectId, "p-101", nullptr);
            state.setProperty (SessionProperties::selectedVersionId, "501", nullptr);
            state.setProperty (SessionProperties::selectedTrackId, "t-9001", nullptr);
        }

        static size_t numPictures (VolsnapPluginAudioProcessor& processor)
        {
            const juce::ScopedLock lock (processor.dataLock);
            return processor.pictureKeys.size();
        }

        // Constructed after the ProcessorTest base and destroyed before it, so it spans the test
        // body that unsets the variable.
        SavedEnvironment environment { HttpClient::extraAuthorityVariable };
    };
}

TEST_F (HttpsService, CarriesTheLoginTheSyncsAndThePictureFiles)
{
    // rfind from position 0 can match only at the start, which makes this a prefix check. Over
    // plain HTTP the rest would prove nothing, so the test stops here.
    ASSERT_EQ (service().baseUrl().rfind ("https://", 0), 0u);

    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    bindDemoTrack (processor);
    refreshPicturesAndWait (processor);

    EXPECT_EQ (statusOf (processor, "internet"), true);
    EXPECT_EQ (statusOf (processor, "logged"), true);
    EXPECT_EQ (statusOf (processor, "userEmail"), ServiceFixture::alice);
    EXPECT_EQ (numPictures (processor), 3u);
    EXPECT_FALSE (service().requestsTo ("GET", "/api/v1/projects").empty());
}

TEST_F (HttpsService, AnUntrustedCertificateIsNoConnectionAndTheTokenNeverLeaves)
{
    // The system's authorities only: the service's own is unknown to them.
    unsetenv (HttpClient::extraAuthorityVariable);

    auto& processor = makeProcessor();
    bindDemoTrack (processor);
    processor.loginWithToken (service().issueToken (ServiceFixture::alice));
    // Without this wait the checks below could pass merely because no request had been tried yet.
    finishBackgroundWork (processor);

    EXPECT_EQ (statusOf (processor, "internet"), false);
    EXPECT_EQ (statusOf (processor, "logged"), false);
    EXPECT_EQ (numPictures (processor), 0u);

    // The handshake failed before any request was written: the service saw none.
    EXPECT_TRUE (service().requests().empty());
}
