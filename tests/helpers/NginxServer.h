#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

/**
    Debian's nginx serving the files of a folder on a free loopback port, started by a test
    as the current user: its configuration, pid file, logs and temporary folders all in a
    folder of its own, so no system nginx, service or root is involved.

    Plain HTTP/1.1, or HTTPS with HTTP/2 (offered by ALPN) with a server certificate the
    test made. Every request is logged with nginx's number of the connection it came on,
    which is how the connections a client opened are counted.

    One process (master_process off): stopping it ends everything it started.
*/
class NginxServer
{
public:
    enum class Protocol
    {
        http1,
        http2OverTls
    };

    /** The server certificate and key for HTTPS (PEM files). */
    struct Tls
    {
        std::string certificateFile, keyFile;
    };

    /** The nginx program, or an empty string when it is not installed. */
    static std::string program()
    {
        for (const auto* candidate : { "/usr/sbin/nginx", "/usr/local/sbin/nginx" })
            if (::access (candidate, X_OK) == 0)
                return candidate;

        return {};
    }

    /** Serves the files of root; throws std::runtime_error when nginx does not start. */
    NginxServer (const juce::File& root, const juce::File& workFolder, Protocol protocolToUse, const Tls& tls = {}) :
        protocol (protocolToUse),
        folder (workFolder),
        accessLog (workFolder.getChildFile ("access.log"))
    {
        folder.createDirectory();

        // A port found free may be taken before nginx binds it: another one then.
        for (int attempt = 0; attempt < maximumStartAttempts && pid <= 0; ++attempt)
            start (root, tls, freeLoopbackPort());

        if (pid <= 0)
            throw std::runtime_error ("nginx did not start: " + folder.getChildFile ("error.log").loadFileAsString().toStdString());
    }

    ~NginxServer() { stop(); }

    /** The address of a served path; through a relay on another loopback port when given. */
    std::string address (const std::string& path, int relayPort = 0) const
    {
        const auto portInAddress = relayPort > 0 ? relayPort : port;
        return (protocol == Protocol::http1 ? "http://" : "https://") + std::string ("127.0.0.1:") + std::to_string (portInAddress) + path;
    }

    int listeningPort() const { return port; }

    /** Starts the log afresh: the counts below then cover what comes after. nginx appends
        to the file it keeps open, so it is cut to nothing in place. */
    bool forgetLoggedRequests() const { return ::truncate (accessLog.getFullPathName().toRawUTF8(), 0) == 0; }

    /** The requests nginx has logged so far: one line each, once its answer was sent. */
    int numLoggedRequests() const { return static_cast<int> (loggedLines().size()); }

    /** Waits (at most ten seconds) until that many requests are in the log: nginx writes a
        request's line just after its last byte went out, maybe after the client read it. */
    bool waitForLoggedRequests (int count) const
    {
        for (int i = 0; i < 1000 && numLoggedRequests() < count; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        return numLoggedRequests() >= count;
    }

    /** The connections the logged requests came on. */
    int numConnections() const { return static_cast<int> (column (0).size()); }

    /** The protocols the logged requests spoke ("HTTP/1.1", "HTTP/2.0"). */
    std::set<std::string> protocols() const { return column (1); }

private:
    static constexpr int maximumStartAttempts = 5;

    void start (const juce::File& root, const Tls& tls, int portToUse)
    {
        port = portToUse;
        const auto config = folder.getChildFile ("nginx.conf");
        config.replaceWithText (configuration (root, tls));
        accessLog.deleteFile();

        const auto nginx = program();
        const auto prefix = folder.getFullPathName().toStdString() + "/";
        const auto configPath = config.getFullPathName().toStdString();
        const auto errorLog = folder.getChildFile ("error.log").getFullPathName().toStdString();
        std::vector<std::string> arguments { nginx, "-p", prefix, "-c", configPath, "-e", errorLog };
        std::vector<char*> argv;

        for (auto& argument : arguments)
            argv.push_back (argument.data());

        argv.push_back (nullptr);

        if (::posix_spawn (&pid, nginx.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        {
            pid = 0;
            return;
        }

        if (! waitUntilListening())
            stop();
    }

    /** Until the port accepts a connection, or nginx has ended (a port taken, say). */
    bool waitUntilListening()
    {
        for (int i = 0; i < 1000; ++i)
        {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = 0;
                return false;
            }

            if (accepts())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }

    bool accepts() const
    {
        const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
        auto address = loopback (port);
        const bool connected = ::connect (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        ::close (socket);
        return connected;
    }

    void stop()
    {
        if (pid <= 0)
            return;

        // nginx's fast shutdown; it ends its connections and removes its pid file.
        ::kill (pid, SIGTERM);
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = 0;
    }

    std::string configuration (const juce::File& root, const Tls& tls) const
    {
        const auto path = [] (const juce::File& file) { return file.getFullPathName().toStdString(); };
        const auto listen = "127.0.0.1:" + std::to_string (port) + (protocol == Protocol::http1 ? "" : " ssl http2");
        std::string text;
        text += "daemon off;\nmaster_process off;\n";
        text += "pid " + path (folder.getChildFile ("nginx.pid")) + ";\n";
        text += "error_log " + path (folder.getChildFile ("error.log")) + " warn;\n";
        text += "events { worker_connections 256; }\n";
        text += "http {\n";
        text += "  types { image/png png; image/jpeg jpg; }\n  default_type application/octet-stream;\n";
        text += "  log_format counted '$connection $server_protocol $status $request_uri';\n";
        text += "  access_log " + path (accessLog) + " counted;\n";

        for (const auto* temporary : { "client_body", "proxy", "fastcgi", "uwsgi", "scgi" })
            text += std::string ("  ") + temporary + "_temp_path " + path (folder.getChildFile (temporary)) + ";\n";

        // Connections stay open for as long as a test or benchmark runs: every new one the
        // log shows was opened by the client, not forced by the server.
        text += "  keepalive_timeout 300s;\n  keepalive_requests 100000;\n";
        text += "  server {\n    listen " + listen + ";\n    root " + path (root) + ";\n";

        if (protocol == Protocol::http2OverTls)
            text += "    ssl_certificate " + tls.certificateFile + ";\n    ssl_certificate_key " + tls.keyFile + ";\n";

        text += "  }\n}\n";
        return text;
    }

    /** The values of one column of the log's lines. */
    std::set<std::string> column (int index) const
    {
        std::set<std::string> values;

        for (const auto& line : loggedLines())
        {
            juce::StringArray fields;
            fields.addTokens (line, " ", {});
            values.insert (fields[index].toStdString());
        }

        return values;
    }

    juce::StringArray loggedLines() const
    {
        juce::StringArray lines;
        lines.addLines (accessLog.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    static sockaddr_in loopback (int portNumber)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons (static_cast<uint16_t> (portNumber));
        return address;
    }

    static int freeLoopbackPort()
    {
        const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
        auto address = loopback (0);
        socklen_t size = sizeof (address);
        ::bind (socket, reinterpret_cast<sockaddr*> (&address), size);
        ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &size);
        ::close (socket);
        return ntohs (address.sin_port);
    }

    const Protocol protocol;
    const juce::File folder, accessLog;
    int port = 0;
    pid_t pid = 0;

    JUCE_DECLARE_NON_COPYABLE (NginxServer)
};
