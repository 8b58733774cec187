// What a server sends back, byte for byte, taken in by the real HTTP layer: ApiRequest's GET
// with the token, through curl over real sockets on 127.0.0.1. The input is the whole answer
// (status line, headers, body), so a lying Content-Length, a body cut short, chunked encoding
// gone wrong and redirects all reach the layer as they would from a hostile or broken service.
//
// Two servers answer with the input: the one asked, and another on a port of its own. In the
// input, "{self}" stands for the first one's host and port and "{other}" for the other's, so
// that a Location header can point at either (their ports change with every run). The token
// must never reach the other server: it is another origin.

#include "FuzzEnvironment.h"
#include "net/InputLimits.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
    /**
        A listener on 127.0.0.1 (a port of its own) that answers every connection with the
        same bytes and then closes it: a redirect to this server gets the same answer again.

        Every wait is bounded, so that no input can hold an iteration: the request head is
        read for at most a second, the answer written for at most a second, and after
        maximumConnections connections the rest are closed unanswered (ApiRequest follows
        five redirects, so a redirect to itself needs six).
    */
    class LoopbackServer
    {
    public:
        LoopbackServer()
        {
            listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            address.sin_port = 0;
            socklen_t length = sizeof (address);

            if (listener < 0 || ::pipe2 (wake, O_CLOEXEC) != 0
                || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
                || ::listen (listener, 16) != 0
                || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            {
                // No port to fuzz against says nothing about the input: stop loudly rather
                // than report runs that never reached the HTTP layer.
                std::perror ("loopback server");
                std::abort();
            }

            port = ntohs (address.sin_port);
        }

        ~LoopbackServer()
        {
            const char byte = 0;
            juce::ignoreUnused (::write (wake[1], &byte, 1));

            if (thread.joinable())
                thread.join();

            ::close (listener);
            ::close (wake[0]);
            ::close (wake[1]);
        }

        /** Starts answering every connection with these bytes. */
        void serve (std::string bytes)
        {
            answer = std::move (bytes);
            thread = std::thread ([this] { acceptConnections(); });
        }

        std::string hostAndPort() const { return "127.0.0.1:" + std::to_string (port); }

        /** Whether a request head that reached this server held an Authorization header. */
        bool sawAuthorization() const { return authorizationSeen; }

    private:
        static constexpr int maximumConnections = 8;
        static constexpr int waitMs = 1000;

        void acceptConnections()
        {
            int served = 0;

            for (;;)
            {
                pollfd waits[] = { { listener, POLLIN, 0 }, { wake[0], POLLIN, 0 } };

                if (::poll (waits, 2, -1) < 0)
                {
                    if (errno == EINTR)
                        continue;

                    return;
                }

                if (waits[1].revents != 0)
                    return;

                const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

                if (connection < 0)
                    continue;

                if (served++ < maximumConnections)
                    answerOn (connection);

                ::close (connection);
            }
        }

        void answerOn (int connection)
        {
            timeval wait {};
            wait.tv_sec = waitMs / 1000;
            ::setsockopt (connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof (wait));
            ::setsockopt (connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof (wait));

            // The whole request head is read first: closing with unread bytes would reset
            // the connection, and curl might then drop the answer before reading it.
            std::string head;
            char chunk[4096];

            while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 65536)
            {
                const auto count = ::recv (connection, chunk, sizeof (chunk), 0);

                if (count <= 0)
                    break;

                head.append (chunk, static_cast<size_t> (count));
            }

            std::transform (head.begin(), head.end(), head.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });

            if (head.find ("\nauthorization:") != std::string::npos)
                authorizationSeen = true;

            for (size_t sent = 0; sent < answer.size();)
            {
                const auto count = ::send (connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);

                if (count <= 0)
                    return;

                sent += static_cast<size_t> (count);
            }

            // The end of the bytes is the end of the answer, whatever its headers said.
            ::shutdown (connection, SHUT_WR);
        }

        std::string answer;
        std::atomic<bool> authorizationSeen { false };
        int listener = -1;
        int wake[2] = { -1, -1 };
        int port = 0;
        std::thread thread;
    };

    std::string replaced (std::string text, const std::string& placeholder, const std::string& value)
    {
        for (auto at = text.find (placeholder); at != std::string::npos; at = text.find (placeholder, at + value.size()))
            text.replace (at, placeholder.size(), value);

        return text;
    }

    void stayOnThisMachine()
    {
        // curl takes its proxy from the environment: a proxy would answer in the servers'
        // place, and carry a redirect to any host out of the machine.
        static const bool set = [] {
            setenv ("no_proxy", "*", 1);
            setenv ("NO_PROXY", "*", 1);
            return true;
        }();
        juce::ignoreUnused (set);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzEnvironment::get();
    stayOnThisMachine();

    LoopbackServer asked, other;
    auto bytes = std::string (reinterpret_cast<const char*> (data), size);
    bytes = replaced (std::move (bytes), "{self}", asked.hostAndPort());
    bytes = replaced (std::move (bytes), "{other}", other.hostAndPort());
    asked.serve (bytes);
    other.serve (bytes);

    // As the syncs ask: a GET with the token; the shortest connection time-out curl takes
    // (whole seconds) keeps a redirect to a closed or silent address short, and the time
    // limit holds the whole exchange, redirects included, far below the run's limit per input.
    constexpr int connectionTimeoutMs = 1000;
    constexpr int timeLimitMs = 5000;
    auto request = ApiRequest().header ("Authorization", "Bearer x").withConnectionTimeout (connectionTimeoutMs).withTimeLimit (timeLimitMs);
    const auto response = request.get ("http://" + asked.hostAndPort() + "/api/v1/me").execute();

    // What reaches the readers stays within the bounds, whatever the server said.
    if (response.bodyAsString.getNumBytesAsUTF8() > static_cast<size_t> (InputLimits::maximumAnswerBytes))
        __builtin_trap();

    // A body that did not pass the bounds reaches nobody.
    if (response.result.getErrorMessage() == ApiRequest::bodyOutOfBoundsMessage && response.bodyAsString.isNotEmpty())
        __builtin_trap();

    // An answer taken as JSON holds a document.
    if (response.result.wasOk() && response.bodyAsString.trim().isNotEmpty() && ! (response.body.is_object() || response.body.is_array()))
        __builtin_trap();

    // The token is for the service's own origin: a redirect must not carry it elsewhere,
    // whether its Location names a user before the other's host or comes in a trailer.
    if (other.sawAuthorization())
        __builtin_trap();

    return 0;
}
