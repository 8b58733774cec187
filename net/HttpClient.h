#pragma once

#include "net/HttpExchange.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HttpTransfer;
class RequestCancellation;

/**
    The process's HTTP client: every exchange of every instance runs on one curl multi
    handle, driven by one thread that sleeps in curl_multi_poll until a socket, a timer or
    a new exchange needs it.

    Sharing the multi handle is the point: its connections, name lookups and TLS sessions
    are reused from one exchange to the next (and from one instance to another), so a
    track's pictures cost one handshake per connection instead of one per file, and
    HTTP/2 carries several exchanges on one connection where the server offers it.

    perform() blocks its calling thread, which must not be the message thread, until the
    answer is in or the exchange is cancelled; a cancellation returns at once, and the
    event thread takes the transfer down afterwards.

    Connections as a browser opens them: at most connectionsPerHost to one host (name and
    port) at once for HTTP/1.1, whatever the number of batches and instances asking, the rest
    of the exchanges queued inside curl until one of them is free; on HTTP/2 a single
    connection carries them all (each exchange waits for the first connection to tell whether
    it multiplexes, CURLOPT_PIPEWAIT). A server with a small listen backlog (5 is a common
    default) drops connection requests beyond it, and TCP sends them again only a second
    later: sixteen connections at once made 40 small files take a second instead of 10 ms.

    The process has two clients, one per kind of traffic, each with its own connections:
    the service's requests never queue behind a track's picture files.

    An exchange safe to repeat (HttpExchange::isSafeToRepeat) whose connection was refused
    or reset is tried once more after a short pause: a server that restarts, or drops a
    connection it had queued, costs one picture no more than the pause.

    Trusted certificate authorities: the system's, plus, for tests, the PEM file named by
    the environment variable VOLSNAP_EXTRA_CA_FILE.
*/
class HttpClient
{
public:
    /** What a client carries: a user may wait for a request to the service, while a track's
        picture files may fill every connection for a while. */
    enum class Traffic
    {
        requests,
        files
    };

    /** Browsers' limit for HTTP/1.1, for the reason above. */
    static constexpr long connectionsPerHost = 6;

    /** Idle connections a client keeps open, to every host together. curl's default keeps
        four per exchange in progress: a batch whose threads were busy decoding let kept
        connections go and opened new ones a moment later (23 where 18 were needed for three
        rounds of 400 files on 2 cores), each a handshake more, and more than the limit's
        connections to one host in a row. */
    static constexpr long keptConnections = 32;

    /** How long a safe exchange whose connection was refused or reset waits before its one
        more try: long enough for a restarting server to listen again, short beside the
        second a dropped connection request costs. */
    static constexpr int lostConnectionPauseMs = 200;

    /** The process's client for that traffic, made on first use and kept while anyone holds
        it: owners that stay (the instances' shared workers) keep its connections alive
        between exchanges. Any thread. */
    static std::shared_ptr<HttpClient> shared (Traffic traffic);

    HttpClient();

    /** Ends every exchange still running (as failed) and joins the event thread. */
    ~HttpClient();

    /** Runs the exchange and waits for its end. A cancellation, when given, lets another
        thread end the wait at once (outcome cancelled); one that was already cancelled
        starts nothing. */
    HttpAnswer perform (const HttpExchange& exchange, RequestCancellation* cancellation = nullptr);

    /** Exchanges handed to the event thread and not yet ended; for tests. */
    size_t numTransfersInProgress() const;

    /** The environment variable naming an extra certificate authority to trust: honoured only
        in test builds (VOLSNAP_TRUSTS_EXTRA_AUTHORITY), so that the tests can speak HTTPS with
        an authority of their own while a user's plug-in trusts the system's authorities alone. */
    static constexpr const char* extraAuthorityVariable = "VOLSNAP_EXTRA_CA_FILE";

private:
    HttpAnswer performOnce (const HttpExchange& exchange, RequestCancellation* cancellation);
    static bool pauseBeforeRetry (RequestCancellation* cancellation);

    void run();
    void wake();
    void takeNewTransfers (std::vector<std::shared_ptr<HttpTransfer>>& active);
    void dropCancelledTransfers (std::vector<std::shared_ptr<HttpTransfer>>& active);
    void finishDoneTransfers (std::vector<std::shared_ptr<HttpTransfer>>& active);

    // curl's handles, out of this header: on Windows, curl's header brings in Windows' own,
    // which every file that sees the shared workers would then see too.
    struct Handles;
    std::unique_ptr<Handles> curl;
    std::string extraAuthorities;

    mutable std::mutex lock;
    std::vector<std::shared_ptr<HttpTransfer>> incoming;
    size_t inProgress = 0;
    bool quitting = false;

    std::thread eventThread;

    JUCE_DECLARE_NON_COPYABLE (HttpClient)
};
