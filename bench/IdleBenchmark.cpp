// What an instance costs while nothing changes. Run by hand, in a Release build, with a display
// (scripts/with-display gives one):
//
//     scripts/with-display build/release/bench/volsnap_idle_benchmark [seconds] [rounds]
//
// The reference service runs in a process of its own (volsnap-service, built beside this), so
// that only the host's side is counted. Each scenario runs in a fresh process of this program
// that, once set up, runs the message loop as a host does (juce::MessageManager::runDispatchLoop)
// for the given seconds (30 by default: one periodic sync falls into them) and counts the
// process's wake-ups (voluntary context switches of all its threads: each a sleep ended; being
// put off a processor by other work is left out, as it follows the machine's load) and CPU
// time (getrusage), with each live thread's share by name (the process's first thread as
// message_thread):
//   - bare: JUCE's message loop alone;
//   - window: a plain JUCE window of the editor's size;
//   - unwindow: the same, closed again after 2 s (JUCE's timer thread, once started, wakes ten
//     times a second until JUCE shuts down, with or without timers: not ours to stop);
//   - closed: an instance logged in and bound to a track whose pictures it has, no editor;
//   - reclosed: the same after its editor was open in a window for 2 s;
//   - editor: the same with its editor open in a window.
// The mouse pointer is put outside the windows. Goals: the editor adds at most 10 wake-ups a
// second to the plain window and no measurable CPU time (no more than the plain window's own
// rounds differ by, and at most 0.02 % of a core where they differ by less); an instance with
// its editor closed (or closed again) wakes at most 5 times a second and costs under 0.05 % of
// a core beyond the bare loop (closed again: beyond the plain window closed again). Each
// scenario runs the given rounds (3 by default), interleaved; the figures are medians.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchmarkTiming.h"
#include "EditorWindow.h"
#include "ThreadActivity.h"
#include "helpers/LoginCodeFlow.h"
#include "helpers/MessageLoop.h"
#include "helpers/NoBackgroundWork.h"
#include "helpers/ServiceProcess.h"
#include "helpers/TemporaryHome.h"
#include "model/SessionProperties.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

namespace
{
    constexpr int defaultSeconds = 30;
    constexpr int defaultRounds = 3;
    constexpr int settleMs = 3000;
    constexpr int editorOpenBeforeClosingMs = 2000;
    constexpr int setupLimitMs = 30000;
    constexpr int scenarioLimitMs = 120000;

    // The goals.
    constexpr double mostEditorWakeUpsPerSecond = 10.0;
    constexpr double mostEditorCpuPercent = 0.02;
    constexpr double mostClosedWakeUpsPerSecond = 5.0;
    constexpr double mostClosedCpuPercent = 0.05;

    const juce::String scenarioOption { "--scenario" };
    const char* const user = "alice@example.com";

    enum class Shown
    {
        nothing,
        plainWindow,
        plainWindowClosedAgain,
        closedInstance,
        instanceClosedAgain,
        editor
    };

    struct Scenario
    {
        const char* name;
        Shown shown;
    };

    const Scenario scenarios[] = {
        { "bare", Shown::nothing },
        { "window", Shown::plainWindow },
        { "unwindow", Shown::plainWindowClosedAgain },
        { "closed", Shown::closedInstance },
        { "reclosed", Shown::instanceClosedAgain },
        { "editor", Shown::editor },
    };

    /** What a scenario process is told: the login and the track to bind. */
    struct Binding
    {
        juce::String token, projectId, versionId, trackId;
    };

    //==============================================================================
    // The scenario process.

    /** A window of the editor's size that only fills itself, as a plain JUCE program's. */
    struct PlainWindow : juce::Component
    {
        PlainWindow()
        {
            setOpaque (true);
            setSize (VolsnapPluginAudioProcessorEditor::defaultWidth, VolsnapPluginAudioProcessorEditor::defaultHeight);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    /** An instance logged in and showing the bound track's pictures. */
    struct BoundInstance
    {
        explicit BoundInstance (const Binding& binding)
        {
            processor.loginWithToken (binding.token);
            pumpMessagesUntil ([&] { return hasNoBackgroundWork (processor); }, setupLimitMs);

            auto& state = processor.valueTreeState.state;
            state.setProperty (SessionProperties::selectedProjectId, binding.projectId, nullptr);
            state.setProperty (SessionProperties::selectedVersionId, binding.versionId, nullptr);
            state.setProperty (SessionProperties::selectedTrackId, binding.trackId, nullptr);
            processor.refreshPictures();

            if (! pumpMessagesUntil ([&] { return processor.numPicturesWithImage() > 0 && hasNoBackgroundWork (processor); }, setupLimitMs))
                std::cerr << "the track's pictures did not arrive\n";
        }

        VolsnapPluginAudioProcessor processor;
    };

    void printReadings (const ThreadActivity::Reading& total, const std::map<std::string, ThreadActivity::Reading>& threads)
    {
        std::cout << "total " << total.wakeUps << " " << total.cpuMs << "\n";

        for (const auto& [name, reading] : threads)
            std::cout << "thread " << name << " " << reading.wakeUps << " " << reading.cpuMs << "\n";

        std::cout << std::flush;
    }

    int runScenario (const Scenario& scenario, const Binding& binding, int seconds)
    {
        TemporaryHome home;
        juce::ScopedJuceInitialiser_GUI juce;
        std::optional<PlainWindow> window;
        std::optional<BoundInstance> instance;
        std::optional<EditorWindow> editor;

        if (scenario.shown == Shown::plainWindow || scenario.shown == Shown::plainWindowClosedAgain)
            window.emplace();

        if (scenario.shown == Shown::plainWindowClosedAgain)
        {
            pumpMessagesFor (editorOpenBeforeClosingMs);
            window.reset();
        }

        if (scenario.shown >= Shown::closedInstance)
            instance.emplace (binding);

        if (scenario.shown >= Shown::instanceClosedAgain)
        {
            editor.emplace (instance->processor);
            editor->editor.setTopLeftPosition (0, 0);
        }

        if (scenario.shown == Shown::instanceClosedAgain)
        {
            pumpMessagesFor (editorOpenBeforeClosingMs);
            editor.reset();
        }

        // The pointer outside every window: nothing to hover over.
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (1, 1));
        pumpMessagesFor (settleMs);

        const auto processBefore = ThreadActivity::ofProcess();
        const auto threadsBefore = ThreadActivity::ofEachThread();

        // Not a juce::Timer: while one runs, JUCE's timer thread wakes ten times a second.
        std::thread end ([&] {
            std::this_thread::sleep_for (std::chrono::seconds (seconds));
            juce::MessageManager::callAsync ([&] {
                printReadings (ThreadActivity::ofProcess() - processBefore,
                               ThreadActivity::byName (threadsBefore, ThreadActivity::ofEachThread()));
                juce::MessageManager::getInstance()->stopDispatchLoop();
            });
        });

        juce::MessageManager::getInstance()->runDispatchLoop();
        end.join();
        return 0;
    }

    //==============================================================================
    // The measuring process.

    /** Logs the user in through the service's code flow and finds a track of theirs with pictures. */
    std::optional<Binding> prepareBinding()
    {
        const auto code = LoginCodeFlow::requestCode();

        if (! code.is_object() || ! code.contains ("token"))
            return std::nullopt;

        const juce::String codeText (code["token"].get<std::string>());
        LoginCodeFlow::confirmInBrowser (codeText, user);
        const auto validated = ApiRequest()
                                   .header ("Content-Type", "application/json")
                                   .post (serviceUrl ("/qrtoken/validated"))
                                   .field ("request_id", juce::String (code["request_id"].get<std::string>()))
                                   .field ("token", codeText)
                                   .execute();
        const auto login = nlohmann::json::parse (validated.bodyAsString.toStdString(), nullptr, false);

        if (! login.is_object() || ! login.contains ("jwt"))
            return std::nullopt;

        Binding binding;
        binding.token = juce::String (login["jwt"].get<std::string>());
        const auto answer = ApiRequest().header ("Authorization", "Bearer " + binding.token).get (apiUrl ("/projects")).execute();
        const auto document = nlohmann::json::parse (answer.bodyAsString.toStdString(), nullptr, false);

        if (! document.is_object() || ! document.contains ("projects"))
            return std::nullopt;

        for (const auto& [projectId, project] : document["projects"].items())
            for (const auto& [versionId, version] : project["versions"].items())
                for (const auto& [trackId, track] : version["tracks"].items())
                    for (const auto& [itemId, item] : track["items"].items())
                        if (item.value ("type", "") == "picture")
                        {
                            binding.projectId = juce::String (projectId);
                            binding.versionId = juce::String (versionId);
                            binding.trackId = juce::String (trackId);
                            return binding;
                        }

        return std::nullopt;
    }

    struct Figures
    {
        ThreadActivity::Reading total;
        std::map<std::string, ThreadActivity::Reading> threads;
    };

    std::optional<Figures> measure (const Scenario& scenario, const Binding& binding, int seconds)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        juce::ChildProcess child;
        juce::StringArray command { self, scenarioOption, scenario.name, juce::String (seconds),
                                    binding.token, binding.projectId, binding.versionId, binding.trackId };

        if (! child.start (command, juce::ChildProcess::wantStdOut))
            return std::nullopt;

        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (scenarioLimitMs);

        Figures figures;
        bool complete = false;
        std::istringstream lines (output.toStdString());
        std::string kind;

        while (lines >> kind)
        {
            if (kind == "total")
            {
                lines >> figures.total.wakeUps >> figures.total.cpuMs;
                complete = true;
            }
            else if (kind == "thread")
            {
                std::string name;
                ThreadActivity::Reading reading;
                lines >> name >> reading.wakeUps >> reading.cpuMs;
                figures.threads[name] = reading;
            }
        }

        if (! complete)
            return std::nullopt;

        return figures;
    }

    double perSecond (double value, int seconds) { return value / seconds; }

    /** CPU time as a share of one core, in per cent. */
    double percentOfCore (double cpuMs, int seconds)
    {
        constexpr double msPerSecond = 1000.0, percent = 100.0;
        return cpuMs / (seconds * msPerSecond) * percent;
    }

    void print (const Scenario& scenario, const Figures& figures, int seconds)
    {
        std::cout << std::left << std::setw (10) << scenario.name << std::fixed << std::setprecision (1) << std::setw (16)
                  << perSecond (static_cast<double> (figures.total.wakeUps), seconds) << std::setprecision (3) << std::setw (12)
                  << percentOfCore (figures.total.cpuMs, seconds) << std::setprecision (1);

        for (const auto& [name, reading] : figures.threads)
            if (reading.wakeUps > 0)
                std::cout << name << " " << perSecond (static_cast<double> (reading.wakeUps), seconds) << "  ";

        std::cout << std::endl;
    }

    bool report (const char* what, const Figures& measured, const Figures& baseline, int seconds, double mostWakeUps, double mostCpuPercent)
    {
        const auto added = measured.total - baseline.total;
        const auto wakeUps = perSecond (static_cast<double> (added.wakeUps), seconds);
        const auto cpu = percentOfCore (added.cpuMs, seconds);
        const bool met = wakeUps <= mostWakeUps && cpu <= mostCpuPercent;
        std::cout << std::setprecision (1) << what << ": " << wakeUps << " wake-ups a second (goal at most " << mostWakeUps << "), "
                  << std::setprecision (3) << cpu << " % of a core (goal at most " << mostCpuPercent << "): " << (met ? "met" : "NOT met") << "\n";
        return met;
    }

    /** How far the rounds' CPU time lies apart (highest less lowest), as a share of one core in per cent. */
    double cpuSpread (const std::vector<Figures>& rounds, int seconds)
    {
        const auto [lowest, highest] = std::minmax_element (rounds.begin(), rounds.end(), [] (const Figures& a, const Figures& b) {
            return a.total.cpuMs < b.total.cpuMs;
        });
        return percentOfCore (highest->total.cpuMs - lowest->total.cpuMs, seconds);
    }

    /** Wake-ups and CPU time each the median of the rounds; threads as in the median round of wake-ups. */
    Figures median (std::vector<Figures> rounds)
    {
        std::vector<double> cpu;

        for (const auto& round : rounds)
            cpu.push_back (round.total.cpuMs);

        std::sort (rounds.begin(), rounds.end(), [] (const Figures& a, const Figures& b) { return a.total.wakeUps < b.total.wakeUps; });
        auto middle = rounds[rounds.size() / 2];
        middle.total.cpuMs = BenchmarkTiming::median (cpu);
        return middle;
    }

    int runAll (int seconds, int numRounds)
    {
        // The service's port is printed by it; its address reaches the scenario processes through the environment.
        TemporaryHome home;
        const ServiceProcess service (VOLSNAP_SERVICE_PROGRAM);

        if (service.url().isEmpty())
        {
            std::cerr << "the reference service did not start\n";
            return 1;
        }

        setenv ("VOLSNAP_SERVICE_URL", service.url().toRawUTF8(), 1);
        const auto binding = prepareBinding();

        if (! binding.has_value())
        {
            std::cerr << "could not log in or find a track with pictures\n";
            return 1;
        }

        std::cout << numRounds << " rounds of " << seconds << " s per scenario, each in a process of its own\n\n"
                  << std::left << std::setw (10) << "scenario" << std::setw (16) << "wake-ups / s" << std::setw (12) << "% of a core"
                  << "wake-ups / s by thread\n";

        std::map<std::string, std::vector<Figures>> rounds;

        for (int round = 0; round < numRounds; ++round)
            for (const auto& scenario : scenarios)
            {
                const auto figures = measure (scenario, *binding, seconds);

                if (! figures.has_value())
                {
                    std::cerr << "scenario " << scenario.name << " gave no figures\n";
                    return 1;
                }

                print (scenario, *figures, seconds);
                rounds[scenario.name].push_back (*figures);
            }

        std::map<std::string, Figures> measured;
        std::cout << "\nmedians\n";

        for (const auto& scenario : scenarios)
        {
            measured[scenario.name] = median (rounds[scenario.name]);
            print (scenario, measured[scenario.name], seconds);
        }

        std::cout << "\n";
        // Measurable: more than the plain window's own rounds differ by.
        const auto windowSpread = cpuSpread (rounds["window"], seconds);
        std::cout << std::setprecision (3) << "the plain window's rounds differ by " << windowSpread << " % of a core\n";
        auto met = report ("the editor over the plain window", measured["editor"], measured["window"], seconds, mostEditorWakeUpsPerSecond,
                           std::max (mostEditorCpuPercent, windowSpread));
        met = report ("the closed instance over the bare loop", measured["closed"], measured["bare"], seconds, mostClosedWakeUpsPerSecond, mostClosedCpuPercent) && met;
        met = report ("the instance closed again over the plain window closed again", measured["reclosed"], measured["unwindow"], seconds, mostClosedWakeUpsPerSecond, mostClosedCpuPercent) && met;
        std::cout << "goals: " << (met ? "met" : "NOT met") << std::endl;
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == scenarioOption)
    {
        constexpr int scenarioArguments = 8;

        if (argc != scenarioArguments)
            return 2;

        const juce::String name (argv[2]);
        const Binding binding { argv[4], argv[5], argv[6], argv[7] };

        for (const auto& scenario : scenarios)
            if (name == scenario.name)
                return runScenario (scenario, binding, std::max (1, std::atoi (argv[3])));

        return 2;
    }

    return runAll (argc > 1 ? std::max (1, std::atoi (argv[1])) : defaultSeconds, argc > 2 ? std::max (1, std::atoi (argv[2])) : defaultRounds);
}
