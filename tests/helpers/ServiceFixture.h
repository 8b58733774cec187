#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "service/ReferenceService.h"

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
*/
class ServiceFixture
{
public:
    /** Demo users: Alice and Carol share account "acc-1", Bob has "acc-2". */
    static constexpr const char* alice = "alice@example.com";
    static constexpr const char* carol = "carol@example.com";
    static constexpr const char* bob = "bob@example.com";

    ServiceFixture() :
        folder (juce::File::createTempFile ("volsnap-service"))
    {
        if (const char* value = std::getenv (variable))
            previousUrl = value;

        start();
    }

    ~ServiceFixture()
    {
        running.reset();

        if (previousUrl.has_value())
            setenv (variable, previousUrl->c_str(), 1);
        else
            unsetenv (variable);

        folder.deleteRecursively();
    }

    ReferenceService& service() { return *running; }

    /** Where the service keeps created tracks and logins. */
    const juce::File& dataFolder() const { return folder; }

    /** Stops the service and starts a new one on the same data folder (and a new port). */
    void restart()
    {
        running.reset();
        start();
    }

private:
    static constexpr const char* variable = "VOLSNAP_SERVICE_URL";

    void start()
    {
        ReferenceService::Options options;
        options.dataFolder = folder.getFullPathName().toStdString();
        running = std::make_unique<ReferenceService> (options);
        setenv (variable, running->baseUrl().c_str(), 1);
    }

    juce::File folder;
    std::optional<std::string> previousUrl;
    std::unique_ptr<ReferenceService> running;
};

/** A test fixture with a running reference service. */
class ServiceTest : public ::testing::Test
{
protected:
    ReferenceService& service() { return fixture.service(); }

    ServiceFixture fixture;
};
