#pragma once

#include <juce_core/juce_core.h>

#include <future>

/**
    A one-shot HTTP listener on 127.0.0.1 that keeps the request exactly as it came over
    the wire and answers 200 with "{}".

    For the few checks the reference service cannot make: its HTTP library drops header
    lines with an empty value while parsing, and the test must see that such a line was sent.
*/
class RawRequestCapture
{
public:
    RawRequestCapture()
    {
        socket.createListener (0, "127.0.0.1");
        received = std::async (std::launch::async, [this] { return receiveOne(); });
    }

    ~RawRequestCapture()
    {
        socket.close();
    }

    juce::String address (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (socket.getBoundPort()) + path;
    }

    /** The request's head (request line and header lines, CR LF separated), or empty
        when nothing came within the wait. */
    juce::String head() { return received.get(); }

private:
    juce::String receiveOne()
    {
        constexpr int waitMs = 10000;
        constexpr int chunkSize = 4096;

        if (socket.waitUntilReady (true, waitMs) != 1)
            return {};

        std::unique_ptr<juce::StreamingSocket> connection (socket.waitForNextConnection());

        if (connection == nullptr)
            return {};

        juce::MemoryBlock bytes;
        char chunk[chunkSize];

        while (! bytes.toString().contains ("\r\n\r\n") && connection->waitUntilReady (true, waitMs) == 1)
        {
            const int count = connection->read (chunk, chunkSize, false);

            if (count <= 0)
                break;

            bytes.append (chunk, (size_t) count);
        }

        const juce::String answer ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                   "Connection: close\r\n\r\n{}");
        connection->write (answer.toRawUTF8(), (int) answer.getNumBytesAsUTF8());
        return bytes.toString().upToFirstOccurrenceOf ("\r\n\r\n", false, false);
    }

    juce::StreamingSocket socket;
    std::future<juce::String> received;
};
