#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

/**
    Runs another program to its end or until a deadline, whichever comes first.

    The output goes to a file rather than a pipe, so a program that prints a lot can
    never block on a full pipe and one that hangs silently can never block a reader.
    The program gets a process group of its own: at the deadline the whole group is
    killed, helpers it started included. A death by a signal is reported as such, never
    as a success.
*/
class TimedProcess
{
public:
    struct Result
    {
        bool started = false;
        bool finished = false;
        int exitCode = -1;
        int signal = 0;
        juce::String output;

        bool succeeded() const { return started && finished && signal == 0 && exitCode == 0; }

        /** A one-paragraph account for a failure message: what happened and the output. */
        juce::String describe (const juce::String& what) const
        {
            if (! started)
                return what + " could not be started";

            juce::String outcome;

            if (! finished)
                outcome = "did not finish in time and was killed";
            else if (signal != 0)
                outcome = "died of signal " + juce::String (signal);
            else
                outcome = "exited with code " + juce::String (exitCode);

            return what + " " + outcome + ". Its output:\n" + output;
        }
    };

    /** Starts the command (program, found on PATH, and its arguments) with the current
        environment, its output (standard and error) going to the file, in a process group of
        its own. The process id, or 0 when it could not be started. */
    static pid_t start (const juce::StringArray& command, const juce::File& output)
    {
        const auto outputPath = output.getFullPathName();

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (
            &files, STDOUT_FILENO, outputPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, logFileMode);
        posix_spawn_file_actions_adddup2 (&files, STDOUT_FILENO, STDERR_FILENO);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        std::vector<char*> arguments;

        for (auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.toRawUTF8()));

        arguments.push_back (nullptr);

        pid_t child = 0;
        const auto started = posix_spawnp (&child, arguments[0], &files, &attributes, arguments.data(), environ) == 0;
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&files);
        return started ? child : 0;
    }

    /** Runs the command (program, found on PATH, and its arguments) with the current environment. */
    static Result run (const juce::StringArray& command, int timeoutMs)
    {
        const juce::TemporaryFile log ("volsnap-process.log");
        Result result;
        const auto child = start (command, log.getFile());
        result.started = child != 0;

        if (result.started)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
            int status = 0;

            while (! result.finished)
            {
                const auto reaped = waitpid (child, &status, WNOHANG);
                result.finished = reaped == child;

                if (! result.finished && (reaped < 0 || juce::Time::getMillisecondCounter() >= deadline))
                    break;

                if (! result.finished)
                    juce::Thread::sleep (pollIntervalMs);
            }

            if (result.finished)
            {
                if (WIFSIGNALED (status))
                    result.signal = WTERMSIG (status);
                else
                    result.exitCode = WEXITSTATUS (status);
            }
            else
            {
                ::kill (-child, SIGKILL);
                waitpid (child, &status, 0);
            }
        }

        result.output = log.getFile().loadFileAsString();
        return result;
    }

private:
    static constexpr mode_t logFileMode = 0600;
    static constexpr int pollIntervalMs = 20;
};
