#pragma once

#include "net/HttpExchange.h"

#include <curl/curl.h>

#include <condition_variable>
#include <functional>
#include <mutex>

/**
    One exchange inside HttpClient: the curl handle that carries it, what arrives, and the
    hand-over to the thread that waits for it.

    Threads: the handle is configured by the constructor, then belongs to the client's event
    thread until finish(); the waiting thread reads the answer only after finish(), under the
    lock. cancel() may come from any thread at any time and never waits: it only ends the
    wait and tells the event thread, which takes the handle out of the transfer later.
*/
class HttpTransfer
{
public:
    /** What the client gives every transfer alike. */
    struct Setup
    {
        /** An extra certificate authority to trust, as PEM text; empty for none. */
        std::string extraAuthorities;

        CURLSH* share = nullptr;

        /** Wakes the client's event thread (any thread). */
        std::function<void()> wakeEventThread;
    };

    HttpTransfer (const HttpExchange& exchange, const Setup& setup);
    ~HttpTransfer();

    /** False when curl refused the exchange's options (an address it cannot take, say). */
    bool isReady() const { return ready; }

    CURL* handle() const { return easy; }

    /** Blocks until the event thread has finished the transfer, or it was cancelled. */
    HttpAnswer waitForAnswer();

    /** Any thread; never waits. A transfer that already ended is left as it is. */
    void cancel();

    bool isCancelled() const;

    /** Event thread: the transfer ended with that code (after its handle left the multi handle). */
    void finish (CURLcode code);

    /** Event thread: the client is going away with the transfer unfinished. */
    void abandon();

private:
    enum class State
    {
        running,
        finished,
        cancelled
    };

    static size_t receiveBody (char* data, size_t size, size_t count, void* transfer);
    static size_t receiveHeader (char* data, size_t size, size_t count, void* transfer);

    void configure (const HttpExchange& exchange, const Setup& setup);
    void appendToBody (const char* data, size_t bytes);

    /** Leaves the running state with that answer; false when the transfer had already ended. */
    bool end (State newState, HttpAnswer result);

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string requestBody;
    bool ready = false;

    const juce::int64 maximumBodyBytes;
    std::function<void()> wakeEventThread;

    // Written by the event thread only, read by the waiting one after finish().
    juce::MemoryBlock body; // its first bodyBytes are the body, the rest room to grow
    size_t bodyBytes = 0;
    juce::StringPairArray headers { true };
    bool bodyTooLong = false;
    bool headerBlockEnded = false;
    size_t headerLines = 0;
    size_t headerBytes = 0;
    HttpAnswer answer;

    mutable std::mutex lock;
    std::condition_variable ended;
    State state = State::running;

    JUCE_DECLARE_NON_COPYABLE (HttpTransfer)
};
