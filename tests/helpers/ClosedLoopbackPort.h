#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/**
    A loopback port where nothing listens, held for the object's lifetime.

    The socket is bound but never listens: a connection to the port is refused at once,
    and no other program can start listening there meanwhile (unlike a port that was
    merely found free and closed again).
*/
class ClosedLoopbackPort
{
public:
    ClosedLoopbackPort()
    {
        handle = ::socket (AF_INET, SOCK_STREAM, 0);

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof (address);

        if (handle >= 0 && ::bind (handle, reinterpret_cast<sockaddr*> (&address), size) == 0
            && ::getsockname (handle, reinterpret_cast<sockaddr*> (&address), &size) == 0)
            port = ntohs (address.sin_port);
    }

    ~ClosedLoopbackPort()
    {
        if (handle >= 0)
            ::close (handle);
    }

    /** 0 when no port could be had. */
    int number() const { return port; }

    /** The service address of the port, e.g. "http://127.0.0.1:40123". */
    juce::String url() const { return "http://127.0.0.1:" + juce::String (port); }

private:
    int handle = -1;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (ClosedLoopbackPort)
};
