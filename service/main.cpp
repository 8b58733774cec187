// volsnap-service: runs the reference service, or steers a running one from the command line.

#include "service/ReferenceService.h"
#include "service/TestCertificateAuthority.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{
    // Shared by runService and clientFor, so a service and a command both started without --port
    // meet on the same port.
    constexpr int defaultPort = 8787;
    constexpr const char* defaultUser = "alice@example.com";
    constexpr const char* loopbackHost = "127.0.0.1";

    using refservice::TestCertificateAuthority;

    // Goes to standard output for --help and to standard error after a failure. The port and the
    // user in it are plain text, so a change to defaultPort or defaultUser has to be repeated here
    // by hand.
    const char* const usage = R"(Usage:
  volsnap-service [--port N] [--data DIR] [--https DIR] [--latency MS]
      Runs the service on 127.0.0.1 (port 8787 unless given). Created tracks and logins are
      kept in DIR (default: $XDG_DATA_HOME/volsnap-service or ~/.local/share/volsnap-service).
      --https DIR   HTTPS only, with a certificate for 127.0.0.1 and localhost signed by a
                    private authority, made in DIR unless DIR already holds one. Clients
                    trust DIR/authority.pem (the plug-in, in tests: VOLSNAP_EXTRA_CA_FILE).
      --latency MS  every connection as if over a link with that round-trip time.

  volsnap-service confirm CODE [--user EMAIL] [--port N] [--https DIR]
      Confirms the login code the plug-in shows, for a demo user (default alice@example.com).

  volsnap-service users
      Lists the demo users.

  volsnap-service fault METHOD PATH [--status N [--location URL]] [--delay MS] [--drop]
                                    [--not-json | --html | --body TEXT [--content-type TYPE]]
                                    [--port N] [--https DIR]
      From now on answers METHOD PATH with that fault, e.g. "fault GET /api/v1/me --status 500".
  volsnap-service clear-faults [--port N] [--https DIR]

  volsnap-service requests [--port N] [--https DIR]
      Prints the requests received so far (tokens redacted). clear-requests empties the list.
  volsnap-service clear-requests [--port N] [--https DIR]

  The commands that talk to a running service reach one started with --https DIR when given
  the same --https DIR, trusting the authority in it.
)";
    /** Positional words and "--name value" / "--flag" options of the command line. */
    struct Arguments
    {
        // Positional words in the order given; words[0] is the command, so its own arguments start
        // at words[1].
        std::vector<std::string> words;
        // Keyed by the name with its dashes, as in "--port". A repeated option keeps its last
        // value, and a flag is stored as "1".
        std::map<std::string, std::string> options;

        bool has (const std::string& name) const { return options.count (name) != 0; }

        // The fallback stands in only for an absent option; one given with an empty value returns
        // that empty value.
        std::string get (const std::string& name, const std::string& fallback = {}) const
        {
            const auto found = options.find (name);
            return found == options.end() ? fallback : found->second;
        }

        // An absent or empty option gives the fallback. Text that does not start with a number, or
        // a number too large for int, makes std::stoi throw, which ends in main's catch.
        int number (const std::string& name, int fallback) const
        {
            const auto text = get (name);
            return text.empty() ? fallback : std::stoi (text);
        }
    };

    // Sorts the command line into words and options without checking the names. Words and options
    // may be mixed: "--port 9000 confirm 123" gives the words confirm and 123, and the option
    // --port with 9000.
    Arguments parse (int argc, char** argv)
    {
        // The options that take no value. A new flag must be listed here, or it would consume the
        // word after it as its value.
        static const std::vector<std::string> flags { "--drop", "--not-json", "--html", "--help" };
        Arguments arguments;

        // Starts at 1 because argv[0] is the program itself.
        for (int i = 1; i < argc; ++i)
        {
            const std::string word = argv[i];

            // rfind with position 0 can match only at the very start, so this tests for a "--"
            // prefix. A word with a single dash counts as positional.
            if (word.rfind ("--", 0) != 0)
                arguments.words.push_back (word);
            else if (std::find (flags.begin(), flags.end(), word) != flags.end())
                arguments.options[word] = "1";
            else if (i + 1 < argc)
                arguments.options[word] = argv[++i];
            else
                throw std::invalid_argument (word + " needs a value");
        }

        return arguments;
    }

    // An XDG_DATA_HOME that is set but empty is treated as unset. Without HOME the path becomes
    // relative to the current folder.
    std::string defaultDataFolder()
    {
        if (const char* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && *dataHome != '\0')
            return std::string (dataHome) + "/volsnap-service";

        const char* home = std::getenv ("HOME");
        return std::string (home != nullptr ? home : ".") + "/.local/share/volsnap-service";
    }

    // Runs the service until SIGINT or SIGTERM arrives. The main thread only waits, and the
    // service is destroyed when the function returns.
    int runService (const Arguments& arguments)
    {
        // Blocked before the server starts its threads, so only sigwait below sees them.
        sigset_t stopSignals;
        sigemptyset (&stopSignals);
        sigaddset (&stopSignals, SIGINT);
        sigaddset (&stopSignals, SIGTERM);
        // New threads inherit the signal mask of the thread that creates them, so this has to come
        // before anything below that may start one. Left unblocked, Ctrl+C would end the process
        // at once, without the destructors running.
        pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

        ReferenceService::Options options;
        options.port = arguments.number ("--port", defaultPort);
        options.dataFolder = arguments.get ("--data", defaultDataFolder());
        options.logToConsole = true;
        options.roundTripMs = arguments.number ("--latency", 0);
        // Declared outside the branch because the message about the authority further down needs
        // it too; it stays empty for plain HTTP.
        std::optional<TestCertificateAuthority::Files> certificates;

        if (arguments.has ("--https"))
        {
            // A folder that already holds all the files is reused, so clients that trust its
            // authority keep working after a restart.
            certificates = TestCertificateAuthority::reuseOrCreateIn (arguments.get ("--https"));
            options.tls = ReferenceService::Options::Tls { certificates->serverCertificate, certificates->serverKey };
        }

        ReferenceService service (options);
        std::cout << "Volsnap reference service on " << service.baseUrl() << " (data in " << options.dataFolder << ")\n";

        if (certificates.has_value())
            std::cout << "Its certificate is signed by the authority in " << certificates->authorityCertificate
                      << ": clients trust that file.\n";

        if (options.roundTripMs > 0)
            std::cout << "Every connection has a round-trip time of " << options.roundTripMs << " ms.\n";

        // std::endl flushes, so the lines show even through a pipe before the thread goes to sleep
        // in sigwait.
        std::cout << "Confirm login codes at " << service.baseUrl() << "/confirm or with: volsnap-service confirm CODE\n"
                  << "Stop with Ctrl+C." << std::endl;

        int signal = 0;
        // Sleeps until one of the blocked signals is pending and takes it, so its default action
        // never runs.
        sigwait (&stopSignals, &signal);
        std::cout << "Stopping." << std::endl;
        return EXIT_SUCCESS;
    }

    /** The authority a service started with --https DIR was given, for a command given the same DIR. */
    std::string authorityOf (const Arguments& arguments)
    {
        // Only works out the file's name; nothing is created here, unlike in runService.
        const auto file = TestCertificateAuthority::Files::in (arguments.get ("--https")).authorityCertificate;

        // Checked up front so that a wrong folder gives a clear message instead of a failed TLS
        // handshake.
        if (! std::filesystem::is_regular_file (file))
            throw std::invalid_argument ("no " + file + ": start the service with --https and that folder first");

        return file;
    }

    httplib::Client clientFor (const Arguments& arguments)
    {
        const bool secure = arguments.has ("--https");
        httplib::Client client (std::string (secure ? "https://" : "http://") + loopbackHost + ":"
                                + std::to_string (arguments.number ("--port", defaultPort)));
        client.set_connection_timeout (std::chrono::seconds (5));

        if (secure)
        {
            client.set_ca_cert_path (authorityOf (arguments).c_str());
            client.enable_server_certificate_verification (true);
        }

        return client;
    }

    /** Prints what went wrong and gives the exit status for an answer. */
    int report (const httplib::Result& result, const std::string& success)
    {
        // Without a response there is no status or body to read, so this test must come first.
        if (! result)
        {
            std::cerr << "The service does not answer: " << httplib::to_string (result.error()) << "\n";
            return EXIT_FAILURE;
        }

        // Redirects count as failures too: a 302 prints its status and body and returns
        // EXIT_FAILURE.
        if (result->status >= 300)
        {
            std::cerr << "The service answered " << result->status << ": " << result->body << "\n";
            return EXIT_FAILURE;
        }

        std::cout << success;
        return EXIT_SUCCESS;
    }

    int confirm (const Arguments& arguments)
    {
        // The command itself plus the code.
        if (arguments.words.size() != 2)
            throw std::invalid_argument ("confirm needs the code");

        const auto user = arguments.get ("--user", defaultUser);
        auto client = clientFor (arguments);
        const auto result = client.Post ("/confirm", httplib::Params { { "code", arguments.words[1] }, { "user", user } });

        // Only a 400 is handled here; a missing answer and the other statuses are left to report.
        if (result && result->status == 400)
        {
            // The page says why; show its message rather than the HTML around it.
            const auto& page = result->body;
            // The message runs from just after this marker to the next closing paragraph tag. The
            // marker is 14 characters long: found at 100 with the tag at 130, it gives the 16
            // characters from 114.
            const auto start = page.find ("class=\"error\">");
            const auto end = page.find ("</p>", start);
            std::cerr << (start != std::string::npos ? page.substr (start + 14, end - start - 14) : std::string ("Not confirmed."))
                      << "\n";
            return EXIT_FAILURE;
        }

        return report (result, "Confirmed for " + user + ".\n");
    }

    int setFault (const Arguments& arguments)
    {
        // The command itself, the method and the path.
        if (arguments.words.size() != 3)
            throw std::invalid_argument ("fault needs a method and a path");

        // These keys are always sent; status, location and the custom body are added only when
        // their options are given.
        nlohmann::json fault { { "method", arguments.words[1] },
                               { "path", arguments.words[2] },
                               { "delay_ms", arguments.number ("--delay", 0) },
                               { "drop", arguments.has ("--drop") },
                               { "body", "normal" } };

        if (arguments.has ("--status"))
            fault["status"] = arguments.number ("--status", 0);

        if (arguments.has ("--location"))
            fault["location"] = arguments.get ("--location");

        // The first match wins: --not-json over --html over --body. --content-type is read only
        // together with --body.
        if (arguments.has ("--not-json"))
            fault["body"] = "not_json";
        else if (arguments.has ("--html"))
            fault["body"] = "html";
        else if (arguments.has ("--body"))
        {
            fault["body"] = "custom";
            fault["custom_body"] = arguments.get ("--body");
            fault["content_type"] = arguments.get ("--content-type", "application/json");
        }

        auto client = clientFor (arguments);
        return report (client.Post ("/admin/faults", fault.dump(), "application/json"), "Fault set.\n");
    }

    int printRequests (const Arguments& arguments)
    {
        auto client = clientFor (arguments);
        const auto result = client.Get ("/admin/requests");
        // The body may be read only when there is a result; otherwise report prints the error and
        // ignores the empty text.
        return report (result, result ? result->body + "\n" : std::string());
    }

    // Reads the list built into the program, so no running service is needed.
    int printUsers()
    {
        for (const auto& user : ReferenceService::users())
            std::cout << user.email << "  " << user.name << "  (account " << user.accountId << ")\n";

        return EXIT_SUCCESS;
    }
}

// Parses, picks the command and returns its exit status. Anything thrown on the way, be it a bad
// argument or a failure while starting the service, ends in the one catch below.
int main (int argc, char** argv)
{
    try
    {
        const auto arguments = parse (argc, argv);

        // Tested before the command, so --help wins whatever else is given.
        if (arguments.has ("--help"))
        {
            std::cout << usage;
            return EXIT_SUCCESS;
        }

        const auto command = arguments.words.empty() ? std::string() : arguments.words.front();

        // Options alone start the service: "--port 9000" has no words.
        if (command.empty())
            return runService (arguments);

        if (command == "confirm")
            return confirm (arguments);

        if (command == "users")
            return printUsers();

        if (command == "fault")
            return setFault (arguments);

        // The temporary client and its result live until report has returned.
        if (command == "clear-faults")
            return report (clientFor (arguments).Delete ("/admin/faults"), "Faults cleared.\n");

        if (command == "requests")
            return printRequests (arguments);

        if (command == "clear-requests")
            return report (clientFor (arguments).Delete ("/admin/requests"), "Request log cleared.\n");

        throw std::invalid_argument ("unknown command " + command);
    }
    catch (const std::exception& error)
    {
        // The usage follows every error, not just mistakes on the command line.
        std::cerr << "volsnap-service: " << error.what() << "\n\n"
                  << usage;
        return EXIT_FAILURE;
    }
}
