#include "net/WebBrowser.h"

#if JUCE_LINUX || JUCE_BSD

 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>

 #include <string>
 #include <vector>

namespace
{
    /** What JUCE tries too, in its order: the desktop's opener first. */
    constexpr const char* openers[] = { "xdg-open", "x-www-browser", "firefox", "chromium", "google-chrome" };

    /** The opener's executable on PATH, or nothing. Looked up before forking: the child of a
        process with threads may only make async-signal-safe calls. */
    std::optional<std::string> findOnPath (const char* name)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            if (folder.isEmpty())
                continue;

            const auto candidate = (folder + "/" + name).toStdString();

            if (::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return std::nullopt;
    }

    /** In the child: tries each opener in turn until one succeeds, as "a || b || c" would. */
    [[noreturn]] void runOpeners (const std::vector<std::string>& executables, const char* address)
    {
        for (const auto& executable : executables)
        {
            const auto opener = ::fork();

            if (opener == 0)
            {
                char* const arguments[] = { const_cast<char*> (executable.c_str()), const_cast<char*> (address), nullptr };
                ::execv (arguments[0], arguments);
                ::_exit (127);
            }

            int status = 0;

            if (opener > 0 && ::waitpid (opener, &status, 0) == opener && WIFEXITED (status) && WEXITSTATUS (status) == 0)
                ::_exit (0);
        }

        ::_exit (1);
    }
}

bool WebBrowser::launch (const juce::String& normalisedAddress)
{
    std::vector<std::string> executables;

    for (const auto* name : openers)
        if (auto executable = findOnPath (name))
            executables.push_back (std::move (*executable));

    if (executables.empty())
        return false;

    const auto address = normalisedAddress.toStdString();

    // Known before forking, for the same reason as the openers' paths.
    rlimit descriptorLimit {};
    const auto lastDescriptor = ::getrlimit (RLIMIT_NOFILE, &descriptorLimit) == 0 && descriptorLimit.rlim_cur != RLIM_INFINITY
                                    ? static_cast<int> (descriptorLimit.rlim_cur) - 1
                                    : 65535;

    const auto child = ::fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        // The openers run in a session of their own, in a process the host never has to reap:
        // the child leaves at once, and init adopts what it started.
        ::setsid();

        // The browser may run for hours: it must not hold the host's sockets, devices and
        // files open. Only standard input, output and error go with it.
        constexpr int firstToClose = 3;

        if (::close_range (firstToClose, ~0u, 0) != 0)
            for (int descriptor = firstToClose; descriptor <= lastDescriptor; ++descriptor)
                ::close (descriptor);

        if (::fork() != 0)
            ::_exit (0);

        runOpeners (executables, address.c_str());
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    return true;
}

#endif
