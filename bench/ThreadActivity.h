#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

/** How often this process's threads woke up and how much CPU time they used: the whole
    process's from getrusage (threads that have ended included), each live thread's by name
    from /proc/self/task. Linux only. */
namespace ThreadActivity
{
    /** Wake-ups (voluntary context switches: each time the thread went to sleep and so woke
        again; being put off the processor by other work is not counted, as it depends on the
        machine's load) and CPU time. */
    struct Reading
    {
        long long wakeUps = 0;
        double cpuMs = 0.0;

        Reading operator- (const Reading& earlier) const { return { wakeUps - earlier.wakeUps, cpuMs - earlier.cpuMs }; }
    };

    /** Every thread the process ever ran, ended ones included. */
    inline Reading ofProcess()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        constexpr double msPerSecond = 1000.0, usPerMs = 1000.0;
        auto ms = [] (const timeval& t) { return static_cast<double> (t.tv_sec) * msPerSecond + static_cast<double> (t.tv_usec) / usPerMs; };
        return { static_cast<long long> (usage.ru_nvcsw), ms (usage.ru_utime) + ms (usage.ru_stime) };
    }

    /** The value after "name:" in a /proc status file, 0 when it is missing. */
    inline long long statusField (const std::filesystem::path& status, const std::string& name)
    {
        std::ifstream file (status);
        std::string line;

        while (std::getline (file, line))
            if (line.rfind (name + ":", 0) == 0)
                return std::stoll (line.substr (name.size() + 1));

        return 0;
    }

    /** The live threads' readings by thread id, with their names. */
    struct ThreadReading
    {
        std::string name;
        Reading reading;
    };

    inline std::map<std::string, ThreadReading> ofEachThread()
    {
        std::map<std::string, ThreadReading> threads;
        std::error_code error;

        for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
        {
            ThreadReading thread;
            std::ifstream comm (task.path() / "comm");
            std::getline (comm, thread.name);

            // The process's first thread runs the message loop; unnamed threads carry its name too.
            if (task.path().filename().string() == std::to_string (getpid()))
                thread.name = "message_thread";

            // One word, as the benchmarks print it.
            std::replace (thread.name.begin(), thread.name.end(), ' ', '_');
            const auto status = task.path() / "status";
            thread.reading.wakeUps = statusField (status, "voluntary_ctxt_switches");

            // The first figure of schedstat: nanoseconds on a processor.
            long long onCpuNs = 0;
            std::ifstream (task.path() / "schedstat") >> onCpuNs;
            constexpr double nsPerMs = 1.0e6;
            thread.reading.cpuMs = static_cast<double> (onCpuNs) / nsPerMs;
            threads.emplace (task.path().filename().string(), thread);
        }

        return threads;
    }

    /** What each thread name's live threads did between two readings of ofEachThread(); a
        thread that started between them counts from its start. */
    inline std::map<std::string, Reading> byName (const std::map<std::string, ThreadReading>& before,
                                                  const std::map<std::string, ThreadReading>& after)
    {
        std::map<std::string, Reading> names;

        for (const auto& [id, thread] : after)
        {
            const auto earlier = before.find (id);
            const auto done = earlier != before.end() ? thread.reading - earlier->second.reading : thread.reading;
            auto& sum = names[thread.name];
            sum.wakeUps += done.wakeUps;
            sum.cpuMs += done.cpuMs;
        }

        return names;
    }
}
