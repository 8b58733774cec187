/*
 * Accepts connections on one thread and gives each connection a thread of its own, which reads
 * requests, records their heads and answers on the same socket until either side ends it. A test
 * calls in from its own thread, usually waiting for a number of requests before it reads the
 * heads. One mutex guards what these threads share. Destruction wakes the blocked threads by
 * shutting their sockets down, then joins them.
 */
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

    Paths: "/hang" is never answered; "/bytes/N" answers N bytes of 'x'; "/headers/N" answers
    with N more headers "X-Extra-i: i"; "/trailers/N" answers in chunks followed by N trailer
    lines "X-Trailer-i: " and a thousand 't'; anything else answers its own path as the body.
    Every answer starts with the header "X-First: yes".
*/
class KeepAliveServer
{
public:
    KeepAliveServer()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);

        /* The port was left at zero, so bind takes a free one and getsockname reads back which it
           was. */
        if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener, 64) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            throw std::runtime_error ("cannot listen on 127.0.0.1");

        port = ntohs (address.sin_port);
        /* Started last: the thread uses the listener at once, and the members declared below it
           are already initialised when the constructor body runs. */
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

    std::string address (const std::string& path) const { return "http://127.0.0.1:" + std::to_string (port) + path; }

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
        /* Bytes received but not yet used; they may hold part of a head or the start of the next
           request, so they outlive each round. */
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
            /* Taken out before the next round, or the body would be read as the start of another
               head. */
            skipBody (socket, head, pending);

            {
                const std::lock_guard<std::mutex> guard (lock);
                heads.push_back (head);
            }

            requestArrived.notify_all();

            /* The text between the first two spaces: in "GET /bytes/5 HTTP/1.1" these are at 3 and
               12, giving the 8 characters "/bytes/5". */
            const auto path = head.substr (head.find (' ') + 1, head.find (' ', head.find (' ') + 1) - head.find (' ') - 1);

            /* The request is already counted and the connection stays open, so the client waits
               and later requests on it are still read. */
            if (path == "/hang")
                continue;

            const auto answer = answerTo (path);

            /* MSG_NOSIGNAL turns a send to a closed connection into an error instead of a SIGPIPE
               that would end the test program. */
            if (::send (socket, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t> (answer.size()))
                break;
        }

        const std::lock_guard<std::mutex> guard (lock);

        /* Removed before closing and under the same lock: the system may reuse the number, and the
           destructor must not shut down a stale entry. */
        if (! stopping)
            connections.erase (std::find (connections.begin(), connections.end(), socket));

        ::close (socket);
    }

    static std::string answerTo (const std::string& path)
    {
        /* Zero for a path without the prefix, so the loops below add nothing for other paths. */
        const auto countAfter = [&] (const std::string& prefix) { return path.rfind (prefix, 0) == 0 ? std::stoul (path.substr (prefix.size())) : 0ul; };
        const std::string start = "HTTP/1.1 200 OK\r\nX-First: yes\r\nContent-Type: text/plain\r\n";

        if (path.rfind ("/trailers/", 0) == 0)
        {
            /* One chunk of two bytes, then the zero chunk that ends the data; trailers follow
               until the empty line. */
            std::string answer = start + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";

            for (unsigned long i = 0; i < countAfter ("/trailers/"); ++i)
                answer += "X-Trailer-" + std::to_string (i) + ": " + std::string (1000, 't') + "\r\n";

            return answer + "\r\n";
        }

        std::string extra;

        for (unsigned long i = 0; i < countAfter ("/headers/"); ++i)
            extra += "X-Extra-" + std::to_string (i) + ": " + std::to_string (i) + "\r\n";

        /* "/bytes/5" gives "xxxxx" with length 5. The stated length marks the end of the answer,
           so the connection can stay open. */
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

    int listener = -1;
    int port = 0;
    std::thread acceptor;

    /* Guards connections, heads, stopping and additions to connectionThreads; mutable so that
       const readers can lock it. */
    mutable std::mutex lock;
    std::condition_variable requestArrived;
    std::vector<int> connections;
    std::vector<std::thread> connectionThreads;
    std::vector<std::string> heads;
    /* Connections accepted in total, not those open now; atomic because it is read without the
       lock. */
    std::atomic<int> connectionCount { 0 };
    bool stopping = false;
};
