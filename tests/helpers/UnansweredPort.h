#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

/**
    A port on 127.0.0.1 where connections are never completed: what a client sees of a
    service behind a firewall that drops packets, or of a machine that is switched off.

    A listener with an accept queue of one is given one connection that is never
    accepted; the kernel then drops every further connection attempt, so a client waits
    until its own connection time-out.
*/
class UnansweredPort
{
public:
    UnansweredPort()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        auto address = loopback (0);

        if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener, 0) != 0)
            throw std::runtime_error ("cannot listen on 127.0.0.1");

        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        portNumber = ntohs (address.sin_port);

        queueFiller = ::socket (AF_INET, SOCK_STREAM, 0);
        auto target = loopback (portNumber);

        if (queueFiller < 0 || ::connect (queueFiller, reinterpret_cast<sockaddr*> (&target), sizeof (target)) != 0)
            throw std::runtime_error ("cannot fill the accept queue");
    }

    ~UnansweredPort()
    {
        ::close (queueFiller);
        ::close (listener);
    }

    UnansweredPort (const UnansweredPort&) = delete;
    UnansweredPort& operator= (const UnansweredPort&) = delete;

    /** "http://127.0.0.1:<port>", a base address for VOLSNAP_SERVICE_URL. */
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (portNumber); }

private:
    static sockaddr_in loopback (int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons (static_cast<uint16_t> (port));
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return address;
    }

    int listener = -1;
    int queueFiller = -1;
    int portNumber = 0;
};
