#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

/**
    A blocking TCP socket on 127.0.0.1, for tests of what crosses a connection: the bytes,
    and how the stream ends (an orderly end or a reset).

    Either a listener (listen(), then accept()) or one end of a connection. A read waits at
    most a guard time, so a test whose peer never answers fails instead of hanging.
*/
class LoopbackSocket
{
public:
    enum class Ending
    {
        end,      ///< the peer ended its stream (a FIN)
        reset,    ///< the connection was reset
        stillOpen ///< nothing ended within the guard time
    };

    struct Received
    {
        std::string bytes;
        Ending ending = Ending::stillOpen;
    };

    /** Listens on a free port. */
    static LoopbackSocket listen()
    {
        LoopbackSocket listener (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        auto address = loopback (0);

        if (::bind (listener.descriptor, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener.descriptor, SOMAXCONN) != 0)
            throw std::runtime_error ("cannot listen on 127.0.0.1");

        return listener;
    }

    static LoopbackSocket connect (int port)
    {
        LoopbackSocket connection (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = loopback (port);

        if (::connect (connection.descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            throw std::runtime_error ("cannot connect to 127.0.0.1:" + std::to_string (port));

        return connection;
    }

    LoopbackSocket (LoopbackSocket&& other) noexcept :
        descriptor (std::exchange (other.descriptor, -1))
    {
    }

    LoopbackSocket& operator= (LoopbackSocket&&) = delete;
    LoopbackSocket (const LoopbackSocket&) = delete;
    LoopbackSocket& operator= (const LoopbackSocket&) = delete;

    ~LoopbackSocket() { close(); }

    /** The next connection to this listener. */
    LoopbackSocket accept() const
    {
        LoopbackSocket connection (::accept4 (descriptor, nullptr, nullptr, SOCK_CLOEXEC));

        if (connection.descriptor < 0)
            throw std::runtime_error ("no connection came");

        return connection;
    }

    int port() const
    {
        sockaddr_in address {};
        socklen_t size = sizeof (address);
        ::getsockname (descriptor, reinterpret_cast<sockaddr*> (&address), &size);
        return ntohs (address.sin_port);
    }

    bool send (const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();)
        {
            const auto result = ::send (descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

            if (result <= 0)
                return false;

            sent += static_cast<size_t> (result);
        }

        return true;
    }

    /** Reads until that many bytes came or the stream ended. */
    Received receive (size_t count)
    {
        Received received;

        while (received.bytes.size() < count && receiveSome (received))
        {
        }

        return received;
    }

    /** Reads until the stream ends. */
    Received receiveAll()
    {
        Received received;

        while (receiveSome (received))
        {
        }

        return received;
    }

    /** Ends the stream in an orderly way: the peer reads an end. */
    void close()
    {
        if (descriptor >= 0)
            ::close (std::exchange (descriptor, -1));
    }

    /** Resets the connection: the peer sees a reset. */
    void reset()
    {
        linger immediately { 1, 0 };
        setsockopt (descriptor, SOL_SOCKET, SO_LINGER, &immediately, sizeof (immediately));
        close();
    }

private:
    explicit LoopbackSocket (int socket) :
        descriptor (socket)
    {
        timeval guard { guardSeconds, 0 };
        setsockopt (descriptor, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof (guard));
    }

    /** False once the stream ended, or nothing came within the guard time. */
    bool receiveSome (Received& received)
    {
        char buffer[chunkSize];
        const auto result = ::recv (descriptor, buffer, sizeof (buffer), 0);

        if (result > 0)
        {
            received.bytes.append (buffer, static_cast<size_t> (result));
            return true;
        }

        if (result < 0 && errno == EINTR)
            return true;

        received.ending = result == 0 ? Ending::end : (errno == EAGAIN || errno == EWOULDBLOCK ? Ending::stillOpen : Ending::reset);
        return false;
    }

    static sockaddr_in loopback (int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons (static_cast<uint16_t> (port));
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return address;
    }

    static constexpr time_t guardSeconds = 10;
    static constexpr size_t chunkSize = 64 * 1024;

    int descriptor = -1;
};
