#include "service/LatencyLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace refservice
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        /** The most one read takes off a socket. */
        constexpr size_t readSize = 64 * 1024;

        /** A side is not read while this much of what it sent is still under way, so a sender
            faster than its receiver cannot fill the memory. At half a round trip of 25 ms this
            still lets more than 2 GB/s through, far beyond what loopback tests move. */
        constexpr size_t maxBytesUnderWay = 64 * 1024 * 1024;

        sockaddr_in loopbackAddress (int port)
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            address.sin_port = htons (static_cast<uint16_t> (port));
            return address;
        }

        /** The link decides when bytes leave: Nagle's algorithm would hold a short write back
            until the previous one is acknowledged, a delay the link does not mean to add. */
        void sendSmallWritesAtOnce (int socket)
        {
            int yes = 1;
            setsockopt (socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof (yes));
        }

        /** With reset, the peer gets a TCP reset instead of an orderly end. */
        void closeSocket (int socket, bool reset)
        {
            if (reset)
            {
                linger immediately { 1, 0 };
                setsockopt (socket, SOL_SOCKET, SO_LINGER, &immediately, sizeof (immediately));
            }

            ::close (socket);
        }

        bool wouldBlock (int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }
    }

    //==============================================================================
    struct LatencyLink::Implementation
    {
        /** What one read took from a side, to be written to the other side once due. */
        struct Chunk
        {
            enum class Kind
            {
                bytes,
                end,  ///< the sender ended its stream: passed on as a shutdown for writing
                reset ///< the sender is gone: the whole connection is reset
            };

            Kind kind;
            std::string bytes;
            Clock::time_point due;
        };

        /** One direction of a connection. */
        struct Stream
        {
            int from = -1, to = -1;
            std::deque<Chunk> underWay;
            size_t bytesUnderWay = 0;
            size_t frontWritten = 0;
            bool readingEnded = false;
            bool endDelivered = false;

            bool mayRead() const { return ! readingEnded && bytesUnderWay < maxBytesUnderWay; }

            bool frontIsDue (Clock::time_point now) const { return ! underWay.empty() && underWay.front().due <= now; }
        };

        struct Connection
        {
            Connection (int clientSocket, int serverSocket, Clock::time_point handshakeEnd) :
                client (clientSocket),
                server (serverSocket),
                established (handshakeEnd)
            {
                up.from = down.to = client;
                up.to = down.from = server;
            }

            enum class State
            {
                open,
                ended,
                reset
            };

            int client, server;
            Clock::time_point established;
            Stream up, down;
            State state = State::open;
        };

        Implementation (int port, std::chrono::milliseconds roundTripToUse) :
            roundTrip (roundTripToUse),
            halfRoundTrip (std::chrono::microseconds (roundTripToUse) / 2),
            buffer (readSize)
        {
            wake = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
            listener = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

            // As the service's own socket: a port left in TIME_WAIT may be bound again, a port
            // another program listens on may not (no SO_REUSEPORT).
            int yes = 1;
            setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

            auto address = loopbackAddress (port);
            socklen_t size = sizeof (address);

            if (wake < 0 || listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), size) != 0
                || ::listen (listener, SOMAXCONN) != 0
                || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &size) != 0)
            {
                const auto reason = std::string (std::strerror (errno));
                closeListening();
                throw std::runtime_error ("cannot listen on 127.0.0.1:" + std::to_string (port) + ": " + reason);
            }

            boundPort = ntohs (address.sin_port);
        }

        ~Implementation()
        {
            if (thread.joinable())
            {
                const uint64_t one = 1;
                [[maybe_unused]] const auto written = ::write (wake, &one, sizeof (one));
                thread.join();
            }

            for (auto& connection : connections)
                closeConnection (connection, false);

            closeListening();
        }

        void closeListening()
        {
            for (const int socket : { listener, wake })
                if (socket >= 0)
                    ::close (socket);
        }

        void start (int port)
        {
            if (thread.joinable())
                throw std::logic_error ("the latency link was started twice");

            targetPort = port;
            thread = std::thread ([this] { run(); });
        }

        //==============================================================================
        void run()
        {
            std::vector<pollfd> polled;

            for (;;)
            {
                const auto now = Clock::now();

                for (auto& connection : connections)
                    deliverDue (connection, now);

                closeEnded();

                polled.assign ({ { wake, POLLIN, 0 }, { listener, POLLIN, 0 } });
                auto wakeAt = Clock::time_point::max();

                for (const auto& connection : connections)
                {
                    polled.push_back (entry (connection.client, connection.up, connection.down, now));
                    polled.push_back (entry (connection.server, connection.down, connection.up, now));

                    for (const auto* stream : { &connection.up, &connection.down })
                        if (! stream->underWay.empty() && stream->underWay.front().due > now)
                            wakeAt = std::min (wakeAt, stream->underWay.front().due);
                }

                if (::poll (polled.data(), polled.size(), timeoutUntil (wakeAt, now)) < 0)
                    continue;

                if (polled[0].revents != 0)
                    return;

                auto result = polled.begin() + 2;

                for (auto& connection : connections)
                {
                    receive (connection, connection.up, (result++)->revents);
                    receive (connection, connection.down, (result++)->revents);
                }

                if ((polled[1].revents & POLLIN) != 0)
                    acceptWaiting();
            }
        }

        /** What to wait for on a socket that sends `out` and receives `in`. */
        static pollfd entry (int socket, const Stream& out, const Stream& in, Clock::time_point now)
        {
            short wanted = out.mayRead() ? POLLIN : 0;

            // Due bytes still there after deliverDue() found the socket full.
            if (in.frontIsDue (now) && in.underWay.front().kind == Chunk::Kind::bytes)
                wanted |= POLLOUT;

            // Left out while nothing is wanted of it: poll would report a hang-up of a socket
            // whose stream has ended over and over, however few events were asked for.
            return { wanted != 0 ? socket : -1, wanted, 0 };
        }

        static int timeoutUntil (Clock::time_point wakeAt, Clock::time_point now)
        {
            if (wakeAt == Clock::time_point::max())
                return -1;

            // Rounded up: waking before the due time would only mean going round again at once.
            return static_cast<int> (std::chrono::ceil<std::chrono::milliseconds> (wakeAt - now).count());
        }

        void acceptWaiting()
        {
            for (;;)
            {
                const int client = ::accept4 (listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);

                if (client < 0)
                {
                    if (errno == EINTR || errno == ECONNABORTED)
                        continue;

                    return;
                }

                sendSmallWritesAtOnce (client);
                const int server = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

                if (server < 0)
                {
                    closeSocket (client, true);
                    continue;
                }

                sendSmallWritesAtOnce (server);
                const auto address = loopbackAddress (targetPort);

                // Completes in the background; a refusal shows up as a failed read, and is
                // passed on to the client as a reset.
                if (::connect (server, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 && errno != EINPROGRESS)
                {
                    closeSocket (client, true);
                    closeSocket (server, false);
                    continue;
                }

                // The kernel has already completed the client's handshake: its first bytes are
                // held back instead, as long as a handshake over the link would have taken.
                connections.emplace_back (client, server, Clock::now() + roundTrip);
            }
        }

        void receive (Connection& connection, Stream& stream, short revents)
        {
            if (connection.state != Connection::State::open || stream.readingEnded
                || (revents & (POLLIN | POLLERR | POLLHUP)) == 0)
                return;

            const auto received = ::recv (stream.from, buffer.data(), buffer.size(), 0);

            if (received < 0 && wouldBlock (errno))
                return;

            Chunk chunk { Chunk::Kind::bytes, {}, std::max (Clock::now(), connection.established) + halfRoundTrip };

            if (received > 0)
            {
                chunk.bytes.assign (buffer.data(), static_cast<size_t> (received));
                stream.bytesUnderWay += chunk.bytes.size();
            }
            else
            {
                chunk.kind = received == 0 ? Chunk::Kind::end : Chunk::Kind::reset;
                stream.readingEnded = true;
            }

            stream.underWay.push_back (std::move (chunk));
        }

        void deliverDue (Connection& connection, Clock::time_point now)
        {
            for (auto* stream : { &connection.up, &connection.down })
            {
                while (connection.state == Connection::State::open && stream->frontIsDue (now))
                {
                    auto& front = stream->underWay.front();

                    if (front.kind == Chunk::Kind::reset)
                    {
                        connection.state = Connection::State::reset;
                        return;
                    }

                    if (front.kind == Chunk::Kind::end)
                    {
                        ::shutdown (stream->to, SHUT_WR);
                        stream->endDelivered = true;
                    }
                    else
                    {
                        const auto sent = ::send (stream->to,
                                                  front.bytes.data() + stream->frontWritten,
                                                  front.bytes.size() - stream->frontWritten,
                                                  MSG_NOSIGNAL);

                        if (sent < 0)
                        {
                            if (! wouldBlock (errno))
                                receiverGone (*stream, stream == &connection.up ? connection.down : connection.up, now);

                            break;
                        }

                        stream->frontWritten += static_cast<size_t> (sent);

                        if (stream->frontWritten < front.bytes.size())
                            break;

                        stream->bytesUnderWay -= front.bytes.size();
                        stream->frontWritten = 0;
                    }

                    stream->underWay.pop_front();
                }
            }

            if (connection.state == Connection::State::open && connection.up.endDelivered && connection.down.endDelivered)
                connection.state = Connection::State::ended;
        }

        /** The receiver of `stream` reset its connection: what was under way to it is lost,
            and the reset travels back to the other side behind what that receiver had sent,
            as the reset a real network would answer the write with. */
        void receiverGone (Stream& stream, Stream& back, Clock::time_point now)
        {
            stream.underWay.clear();
            stream.bytesUnderWay = 0;
            stream.frontWritten = 0;
            stream.endDelivered = true;

            back.readingEnded = true;
            back.underWay.push_back ({ Chunk::Kind::reset, {}, now + halfRoundTrip });
        }

        void closeEnded()
        {
            connections.remove_if ([] (Connection& connection) {
                if (connection.state == Connection::State::open)
                    return false;

                closeConnection (connection, connection.state == Connection::State::reset);
                return true;
            });
        }

        static void closeConnection (Connection& connection, bool reset)
        {
            closeSocket (connection.client, reset);
            closeSocket (connection.server, reset);
        }

        //==============================================================================
        const std::chrono::milliseconds roundTrip;
        const std::chrono::microseconds halfRoundTrip;
        int listener = -1;
        int wake = -1;
        int boundPort = 0;
        int targetPort = 0;

        // Touched by the relay thread only, once it runs.
        std::list<Connection> connections;
        std::vector<char> buffer;

        std::thread thread;
    };

    //==============================================================================
    LatencyLink::LatencyLink (int port, std::chrono::milliseconds roundTrip) :
        implementation (std::make_unique<Implementation> (port, roundTrip))
    {
    }

    LatencyLink::~LatencyLink() = default;

    void LatencyLink::start (int targetPort) { implementation->start (targetPort); }

    int LatencyLink::port() const { return implementation->boundPort; }
}
