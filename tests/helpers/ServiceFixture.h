#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "helpers/SavedEnvironment.h"
#include "service/ReferenceService.h"
#include "service/TestCertificateAuthority.h"

#include <cstdlib>
#include <memory>
#include <optional>

/**
    The reference service, running in this process on a free port of 127.0.0.1 with a
    fresh data folder, for the lifetime of the fixture.

    While it lives, VOLSNAP_SERVICE_URL points at it, so serviceUrl() and apiUrl() (and
    with them the processor and every job) talk to it. Hold it as a member of a test
    fixture, or derive a fixture from ServiceTest:

        TEST_F (ServiceTest, SomethingAgainstTheService)
        {
            const auto token = service().issueToken (ServiceFixture::alice);
            service().setFault ("GET", "/api/v1/me", { 500 });
            ...
            EXPECT_EQ (service().requestsTo ("GET", "/api/v1/me").size(), 1u);
        }

    In HTTPS mode the service speaks HTTPS only, with a certificate of an authority made
    afresh for the fixture, and VOLSNAP_EXTRA_CA_FILE names that authority's certificate
    (authorityFile()) while the fixture lives, so the plug-in trusts it:

        ServiceFixture::Mode mode;
        mode.https = true;
        mode.roundTripMs = 50; // optional: every connection as if over a 50 ms link
        ServiceFixture fixture (mode);
        // VOLSNAP_SERVICE_URL is now "https://127.0.0.1:<port>"
*/
class ServiceFixture
{
public:
    /** Demo users: Alice and Carol share account "acc-1", Bob has "acc-2". */
    static constexpr const char* alice = "alice@example.com";
    static constexpr const char* carol = "carol@example.com";
    static constexpr const char* bob = "bob@example.com";

    /** How clients reach the service: by default plain HTTP, straight to it. */
    struct Mode
    {
        /** HTTPS only, with a certificate signed by an authority made for the fixture. */
        bool https = false;

        /** Every connection as if over a link with this round-trip time; 0 for none. */
        int roundTripMs = 0;
    };

    ServiceFixture() :
        ServiceFixture (Mode {})
    {
    }

    explicit ServiceFixture (Mode modeToUse) :
        mode (modeToUse),
        folder (juce::File::createTempFile ("volsnap-service")),
        certificateFolder (juce::File::createTempFile ("volsnap-certificates"))
    {
        if (mode.https)
            certificates = refservice::TestCertificateAuthority::createIn (certificateFolder.getFullPathName().toStdString());

        start();
    }

    ~ServiceFixture()
    {
        running.reset();
        folder.deleteRecursively();
        certificateFolder.deleteRecursively();
    }

    ReferenceService& service() { return *running; }

    /** Where the service keeps created tracks and logins. */
    const juce::File& dataFolder() const { return folder; }

    /** In HTTPS mode the certificate of the authority that signed the service's certificate,
        the file VOLSNAP_EXTRA_CA_FILE names; else juce::File(). */
    juce::File authorityFile() const
    {
        return certificates.has_value() ? juce::File (certificates->authorityCertificate) : juce::File();
    }

    /** Stops the service and starts a new one on the same data folder (and a new port),
        with the same certificate in HTTPS mode. */
    void restart()
    {
        running.reset();
        start();
    }

private:
    static constexpr const char* urlVariable = "VOLSNAP_SERVICE_URL";
    static constexpr const char* authorityVariable = "VOLSNAP_EXTRA_CA_FILE";

    void start()
    {
        ReferenceService::Options options;
        options.dataFolder = folder.getFullPathName().toStdString();
        options.roundTripMs = mode.roundTripMs;

        if (certificates.has_value())
            options.tls = ReferenceService::Options::Tls { certificates->serverCertificate, certificates->serverKey };

        running = std::make_unique<ReferenceService> (options);
        setenv (urlVariable, running->baseUrl().c_str(), 1);

        if (certificates.has_value())
            setenv (authorityVariable, certificates->authorityCertificate.c_str(), 1);
    }

    const SavedEnvironment saved { urlVariable, authorityVariable };
    const Mode mode;
    juce::File folder;
    juce::File certificateFolder;
    std::optional<refservice::TestCertificateAuthority::Files> certificates;
    std::unique_ptr<ReferenceService> running;
};

/** A test fixture with a running reference service. */
class ServiceTest : public ::testing::Test
{
protected:
    explicit ServiceTest (ServiceFixture::Mode mode = {}) :
        fixture (mode)
    {
    }

    ReferenceService& service() { return fixture.service(); }

    ServiceFixture fixture;
};
