#pragma once

#include <juce_core/juce_core.h>

#include "helpers/TimedProcess.h"

/**
    The volsnap-service program in a process of its own, on a free port of 127.0.0.1 with a
    fresh data folder, for the lifetime of the object: the service as scripts/run starts it,
    for tests of programs that talk to it from yet another process.

    The program prints its address when it listens, and one line per request it answered
    ("POST /confirm 200"), which output() returns. Further arguments (for example "--https"
    and a folder) are passed on to it.
*/
class ServiceProcess
{
public:
    explicit ServiceProcess (const juce::String& program, const juce::StringArray& moreArguments = {}) :
        dataFolder (juce::File::createTempFile ("volsnap-service-data"))
    {
        dataFolder.createDirectory();
        juce::StringArray command { program, "--port", "0", "--data", dataFolder.getFullPathName() };
        command.addArray (moreArguments);
        child = TimedProcess::start (command, log.getFile());

        if (child == 0)
            return;

        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (startLimitMs);

        while (address.isEmpty() && juce::Time::getMillisecondCounter() < deadline && hasNotEnded())
        {
            const auto printed = output();
            const auto start = printed.indexOf (addressIntroduction);

            if (start >= 0)
                address =
                    printed.substring (start + addressIntroduction.length()).upToFirstOccurrenceOf (" ", false, false);
            else
                juce::Thread::sleep (pollIntervalMs);
        }
    }

    ~ServiceProcess()
    {
        if (child != 0)
        {
            // Asked to stop as Ctrl+C does, killed if it does not.
            ::kill (child, SIGTERM);
            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (stopLimitMs);

            while (hasNotEnded() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (pollIntervalMs);

            if (hasNotEnded())
            {
                ::kill (-child, SIGKILL);
                waitpid (child, nullptr, 0);
            }
        }

        dataFolder.deleteRecursively();
    }

    ServiceProcess (const ServiceProcess&) = delete;
    ServiceProcess& operator= (const ServiceProcess&) = delete;

    /** "http://127.0.0.1:<port>" ("https://" with --https), or empty when the service did not start listening. */
    const juce::String& url() const { return address; }

    /** What the program has printed so far. */
    juce::String output() const { return log.getFile().loadFileAsString(); }

private:
    /** True while the process runs; reaps it once it has ended. */
    bool hasNotEnded()
    {
        if (ended)
            return false;

        ended = waitpid (child, nullptr, WNOHANG) != 0;
        return ! ended;
    }

    static constexpr int startLimitMs = 10000;
    static constexpr int stopLimitMs = 5000;
    static constexpr int pollIntervalMs = 20;
    inline static const juce::String addressIntroduction { "Volsnap reference service on " };

    juce::File dataFolder;
    juce::TemporaryFile log { "volsnap-service.log" };
    pid_t child = 0;
    bool ended = false;
    juce::String address;
};
