#pragma once

namespace refservice
{
    /**
        Cuts a client's connection from inside a request handler, before any byte of the
        answer is sent, so the client sees what a crashed or unplugged server looks like.

        The HTTP library does not hand its socket to handlers, so the socket is found by
        its two port numbers among this process's descriptors. It is only shut down, never
        closed: the library still owns the descriptor and closes it when the handler returns.
    */
    class ConnectionDropper
    {
    public:
        /** True when a connection with these local and remote ports was found and cut. */
        static bool drop (int localPort, int remotePort);
    };
}
