#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

/**
    A small HTTP/1.1 server on 127.0.0.1 that keeps connections open and counts them, for
    the checks the reference service cannot make: how many connections a client opened,
    and what it does when an answer never comes.

    Paths: "/hang" is never answered; "/trickle" answers a header promising a gigabyte, then
    one byte every 2 ms (above any stall limit) until the client goes; "/bytes/N" answers N
    bytes of 'x'; "/headers/N" answers with N more headers "X-Extra-i: i"; "/trailers/N"
    answers in chunks followed by N trailer lines "X-Trailer-i: " and a thousand 't'; a path
    given bytes of its own (answerWith) answers those; anything else answers its own path as
    the body. Every answer but those of answerWith starts with the header "X-First: yes".

    It listens on 127.0.0.1, or on IPv6's loopback address ::1.
*/
class KeepAliveServer
{
public:
    enum class Loopback
    {
        ipv4,
        ipv6
    };

    explicit KeepAliveServer (Loopback loopback = Loopback::ipv4) :
        host (loopback == Loopback::ipv4 ? "127.0.0.1" : "[::1]")
    {
        sockaddr_storage address {};
        socklen_t length = 0;

        if (loopback == Loopback::ipv4)
        {
            auto& ipv4 = reinterpret_cast<sockaddr_in&> (address);
            ipv4.sin_family = AF_INET;
            ipv4.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            length = sizeof (ipv4);
        }
        else
        {
            auto& ipv6 = reinterpret_cast<sockaddr_in6&> (address);
            ipv6.sin6_family = AF_INET6;
            ipv6.sin6_addr = in6addr_loopback;
            length = sizeof (ipv6);
        }

        listener = ::socket (address.ss_family, SOCK_STREAM, 0);

        if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), length) != 0
            || ::listen (listener, 64) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            throw std::runtime_error ("cannot listen on " + host);

        port = ntohs (loopback == Loopback::ipv4 ? reinterpret_cast<sockaddr_in&> (address).sin_port
                                                 : reinterpret_cast<sockaddr_in6&> (address).sin6_port);
        acceptor = std::thread ([this] { acceptConnections(); });
    }

    ~KeepAliveServer()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            /* Set under the lock, so a connection accepted meanwhile is either in the list and
               shut down here, or sees the flag and is closed by the acceptor. */
            stopping = true;

            /* Shutting down ends a blocked recv but keeps the descriptor; the serving thread
               closes it. The lock is released before the joins because that thread takes it on its
               way out. */
            for (auto socket : connections)
                ::shutdown (socket, SHUT_RDWR);
        }

        ::shutdown (listener, SHUT_RDWR);
        ::close (listener);
        /* Joined first, since only the acceptor adds to connectionThreads; afterwards the list can
           be walked without the lock. */
        acceptor.join();

        for (auto& thread : connectionThreads)
            thread.join();
    }

    std::string address (const std::string& path) const { return "http://" + hostAndPort() + path; }

    /** "127.0.0.1:port" or "[::1]:port". */
    std::string hostAndPort() const { return host + ":" + std::to_string (port); }

    /** From now on, requests for that path are answered with exactly these bytes. */
    void answerWith (const std::string& path, const std::string& bytes)
    {
        const std::lock_guard<std::mutex> guard (lock);
        ownAnswers[path] = bytes;
    }

    int numConnections() const { return connectionCount; }

    int numRequests() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return static_cast<int> (heads.size());
    }

    /** Waits (at most ten seconds) until that many requests have arrived. */
    bool waitForRequests (int count)
    {
        std::unique_lock<std::mutex> guard (lock);
        /* The condition is checked before waiting, so requests that arrived earlier count too.
           False means the time ran out. */
        return requestArrived.wait_for (guard, std::chrono::seconds (10), [&] { return static_cast<int> (heads.size()) >= count; });
    }

    std::vector<std::string> requestHeads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return heads;
    }

private:
    void acceptConnections()
    {
        for (;;)
        {
            const int socket = ::accept (listener, nullptr, nullptr);

            /* Shutting down the listener makes accept fail, which is how this thread ends. */
            if (socket < 0)
                return;

            const std::lock_guard<std::mutex> guard (lock);

            if (stopping)
            {
                ::close (socket);
                return;
            }

            ++connectionCount;
            connections.push_back (socket);
            connectionThreads.emplace_back ([this, socket] { serve (socket); });
        }
    }

    void serve (int socket)
    {
        std::string pending;
        char chunk[4096];

        for (;;)
        {
            const auto headEnd = pending.find ("\r\n\r\n");

            if (headEnd == std::string::npos)
            {
                const auto count = ::recv (socket, chunk, sizeof (chunk), 0);

                if (count <= 0)
                    break;

                pending.append (chunk, static_cast<size_t> (count));
                continue;
            }

            const auto head = pending.substr (0, headEnd);
            pending.erase (0, headEnd + 4);
            skipBody (socket, head, pending);

            {
                const std::lock_guard<std::mutex> guard (lock);
                heads.push_back (head);
            }

            requestArrived.notify_all();

            const auto path = head.substr (head.find (' ') + 1, head.find (' ', head.find (' ') + 1) - head.find (' ') - 1);

            if (path == "/hang")
                continue;

            if (path == "/trickle")
            {
                trickle (socket);
                break;
            }

            const auto answer = answerTo (path);

            if (::send (socket, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t> (answer.size()))
                break;
        }

        const std::lock_guard<std::mutex> guard (lock);

        if (! stopping)
            connections.erase (std::find (connections.begin(), connections.end(), socket));

        ::close (socket);
    }

    /** Sends one byte every 2 ms until the client goes or the server stops. */
    void trickle (int socket)
    {
        const std::string head = "HTTP/1.1 200 OK\r\nX-First: yes\r\nContent-Length: 1000000000\r\n\r\n";

        if (::send (socket, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t> (head.size()))
            return;

        while (! isStopping() && ::send (socket, "x", 1, MSG_NOSIGNAL) == 1)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    bool isStopping() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return stopping;
    }

    std::string answerTo (const std::string& path) const
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto own = ownAnswers.find (path);

            if (own != ownAnswers.end())
                return own->second;
        }

        const auto countAfter = [&] (const std::string& prefix) { return path.rfind (prefix, 0) == 0 ? std::stoul (path.substr (prefix.size())) : 0ul; };
        const std::string start = "HTTP/1.1 200 OK\r\nX-First: yes\r\nContent-Type: text/plain\r\n";

        if (path.rfind ("/trailers/", 0) == 0)
        {
            std::string answer = start + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";

            for (unsigned long i = 0; i < countAfter ("/trailers/"); ++i)
                answer += "X-Trailer-" + std::to_string (i) + ": " + std::string (1000, 't') + "\r\n";

            return answer + "\r\n";
        }

        std::string extra;

        for (unsigned long i = 0; i < countAfter ("/headers/"); ++i)
            extra += "X-Extra-" + std::to_string (i) + ": " + std::to_string (i) + "\r\n";

        const auto body = path.rfind ("/bytes/", 0) == 0 ? std::string (countAfter ("/bytes/"), 'x') : path;
        return start + extra + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
    }

    /** Takes a request's body (by its Content-Length) out of what has arrived. */
    static void skipBody (int socket, const std::string& head, std::string& pending)
    {
        const auto field = head.find ("Content-Length: ");

        if (field == std::string::npos)
            return;

        auto remaining = std::stoul (head.substr (field + 16));
        char chunk[4096];

        /* With a length of 10 and 4 bytes pending, reads until at least 10 are there; anything
           beyond stays for the next request. */
        while (pending.size() < remaining)
        {
            const auto count = ::recv (socket, chunk, sizeof (chunk), 0);

            if (count <= 0)
                return;

            pending.append (chunk, static_cast<size_t> (count));
        }

        pending.erase (0, remaining);
    }

    const std::string host;
    int listener = -1;
    int port = 0;
    std::thread acceptor;

    mutable std::mutex lock;
    std::condition_variable requestArrived;
    std::vector<int> connections;
    std::vector<std::thread> connectionThreads;
    std::vector<std::string> heads;
    std::map<std::string, std::string> ownAnswers;
    /* Connections accepted in total, not those open now; atomic because it is read without the
       lock. */
    std::atomic<int> connectionCount { 0 };
    bool stopping = false;
};
