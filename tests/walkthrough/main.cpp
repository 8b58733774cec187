// volsnap_walkthrough: the plug-in's main job done by itself in a window, against a running
// Volsnap service, with a PNG picture of each step. scripts/run uses it on machines without
// a display (under Xvfb); a CTest test runs it against a volsnap-service process.
//
// Usage: volsnap_walkthrough [--service URL] [--user EMAIL] <picture folder>

#include <juce_gui_basics/juce_gui_basics.h>

#include "helpers/TemporaryHome.h"
#include "walkthrough/MainJobWalkThrough.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
    constexpr int usageError = 2;
    constexpr int overdueExit = 3;

    /** Every step has its own time limit; this one covers what a step cannot bound, such as
        a request that blocks the message thread, or closing the plug-in. */
    constexpr auto wholeWalkLimit = std::chrono::minutes (3);

    const char* const usage = "usage: volsnap_walkthrough [--service URL] [--user EMAIL] <picture folder>\n";

    struct Arguments
    {
        std::optional<std::string> serviceUrl;
        std::optional<std::string> user;
        std::string folder;
    };

    std::optional<Arguments> parse (int argc, char** argv)
    {
        Arguments arguments;

        for (int i = 1; i < argc; ++i)
        {
            const std::string word = argv[i];

            if ((word == "--service" || word == "--user") && i + 1 < argc)
                (word == "--service" ? arguments.serviceUrl : arguments.user) = argv[++i];
            else if (word.rfind ("--", 0) != 0 && arguments.folder.empty())
                arguments.folder = word;
            else
                return std::nullopt;
        }

        if (arguments.folder.empty())
            return std::nullopt;

        return arguments;
    }

    /** Ends the process with a message if the walk is not over in time, whatever it is stuck in. */
    class Watchdog
    {
    public:
        Watchdog() :
            thread (
                [this] {
                    std::unique_lock<std::mutex> lock (mutex);

                    if (! finished.wait_for (lock, wholeWalkLimit, [this] { return done; }))
                    {
                        std::cerr << "The walk-through did not end within "
                                  << std::chrono::duration_cast<std::chrono::seconds> (wholeWalkLimit).count()
                                  << " s; stopping it." << std::endl;
                        std::_Exit (overdueExit);
                    }
                })
        {
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }

            finished.notify_one();
            thread.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::thread thread;
    };
}

int main (int argc, char** argv)
{
    const auto arguments = parse (argc, argv);

    if (! arguments.has_value())
    {
        std::cerr << usage;
        return usageError;
    }

    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
    {
        std::cerr << "volsnap_walkthrough opens a window and needs an X display; "
                     "run it through scripts/with-display, which provides a virtual one.\n";
        return usageError;
    }

    // The walk logs in: that login must never replace (or be taken from) the user's own,
    // which every Volsnap instance on the machine shares.
    const TemporaryHome home;

    // The plug-in reads its base address from the environment at every request.
    if (arguments->serviceUrl.has_value())
        setenv ("VOLSNAP_SERVICE_URL", arguments->serviceUrl->c_str(), 1);

    const Watchdog watchdog;
    const juce::ScopedJuceInitialiser_GUI juce;

    MainJobWalkThrough::Options options;
    options.folder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments->folder);

    if (arguments->user.has_value())
        options.user = *arguments->user;

    auto result = juce::Result::ok();

    {
        MainJobWalkThrough walk (options);
        walk.onProgress = [] (const juce::String& line) { std::cout << line << std::endl; };
        result = walk.run();

        if (result.failed())
            std::cerr << "The walk-through stopped: " << result.getErrorMessage() << std::endl;
    }

    if (result.wasOk())
        std::cout << "Done: " << MainJobWalkThrough::pictureNames().size() << " pictures in "
                  << options.folder.getFullPathName() << std::endl;

    return result.wasOk() ? EXIT_SUCCESS : EXIT_FAILURE;
}
