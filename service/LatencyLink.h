#pragma once

#include <chrono>
#include <memory>

namespace refservice
{
    /**
        A TCP relay on 127.0.0.1 that makes loopback connections behave like a link with a
        given round-trip time, so benchmarks can show what reusing connections and TLS
        sessions saves on a real network.

        Every byte reaches the other side half a round trip after it was sent, in order, and
        a new connection carries its first byte only one round trip after it was opened, as
        TCP's handshake makes it: a request on a fresh connection costs two round trips, one
        on a kept-alive connection costs one, and a TLS handshake relayed through it pays its
        own. Throughput is not limited beyond the delay. An end or a reset of the stream
        travels the same way as the bytes before it.

        It knows nothing of HTTP or TLS. One thread relays every connection, waking only for
        sockets that are ready and for bytes that fall due.
    */
    class LatencyLink
    {
    public:
        /** Listens on 127.0.0.1 at once (port 0 picks a free one), so a port that is taken
            is refused before anything else is set up; throws std::runtime_error then.
            Connections wait for start(). */
        LatencyLink (int port, std::chrono::milliseconds roundTrip);

        /** Closes every connection, dropping bytes still under way, and stops listening. */
        ~LatencyLink();

        LatencyLink (const LatencyLink&) = delete;
        LatencyLink& operator= (const LatencyLink&) = delete;

        /** From now on relays every connection to 127.0.0.1:targetPort. Call it once. */
        void start (int targetPort);

        /** Where it listens. */
        int port() const;

        struct Implementation;

    private:
        std::unique_ptr<Implementation> implementation;
    };
}
