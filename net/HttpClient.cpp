#include "net/HttpClient.h"

#include "net/HttpTransfer.h"
#include "net/RequestCancellation.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
 #include <dlfcn.h>
#endif

struct HttpClient::Handles
{
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;

    // The share's data is touched on the event thread and wherever a handle is cleaned up.
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];
};

namespace
{
    /** The longest the event thread sleeps without a reason while exchanges run; any event
        wakes it sooner, and curl shortens the sleep to its own next timeout. */
    constexpr int idlePollMs = 1000;

    /** The same with no exchange running: a new exchange, a cancellation and the end all wake
        it, so nothing needs it to look sooner; a bounded sleep only guards against a lost
        wake-up. */
    constexpr int noExchangePollMs = 60000;

    // An unset variable, a relative path or an unreadable file all give an empty text, for which a
    // transfer sets no authorities of its own.
    std::string readExtraAuthorities()
    {
#if ! VOLSNAP_TRUSTS_EXTRA_AUTHORITY
        return {};
#else
        const auto path = juce::SystemStats::getEnvironmentVariable (HttpClient::extraAuthorityVariable, {}).trim();

        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};

        return juce::File (path).loadFileAsString().toStdString();
#endif
    }

    /** A transfer taken down during a name lookup leaves curl's lookup thread to end by
        itself (CURLOPT_QUICK_EXIT), inside libcurl, maybe after the last instance has gone
        and the host has unloaded the plug-in: the shared libcurl stays loaded for that. */
    void keepCurlLoaded()
    {
#if defined(__linux__)
        static std::once_flag once;
        std::call_once (once, [] {
            Dl_info library {};

            // RTLD_NOLOAD loads nothing new: it finds the library already in memory, and
            // RTLD_NODELETE then pins it there. The returned handle is deliberately not closed.
            if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &library) != 0 && library.dli_fname != nullptr)
                dlopen (library.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        });
#endif
    }
}

std::shared_ptr<HttpClient> HttpClient::shared (Traffic traffic)
{
    static std::mutex creation;
    static std::weak_ptr<HttpClient> current[2];

    const std::lock_guard<std::mutex> guard (creation);
    auto& held = current[traffic == Traffic::requests ? 0 : 1];

    if (auto client = held.lock())
        return client;

    auto client = std::make_shared<HttpClient>();
    held = client;
    return client;
}

HttpClient::HttpClient() :
    curl (std::make_unique<Handles>()),
    extraAuthorities (readExtraAuthorities())
{
    keepCurlLoaded();
    curl_global_init (CURL_GLOBAL_DEFAULT);
    auto* multi = curl->multi = curl_multi_init();
    auto* share = curl->share = curl_share_init();

    curl_share_setopt (share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt (share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt (share, CURLSHOPT_USERDATA, static_cast<void*> (curl.get()));
    curl_share_setopt (
        share, CURLSHOPT_LOCKFUNC, +[] (CURL*, curl_lock_data data, curl_lock_access, void* handles) {
            static_cast<Handles*> (handles)->shareLocks[data].lock();
        });
    curl_share_setopt (
        share, CURLSHOPT_UNLOCKFUNC, +[] (CURL*, curl_lock_data data, void* handles) {
            static_cast<Handles*> (handles)->shareLocks[data].unlock();
        });

    curl_multi_setopt (multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt (multi, CURLMOPT_MAX_HOST_CONNECTIONS, connectionsPerHost);
    curl_multi_setopt (multi, CURLMOPT_MAXCONNECTS, keptConnections);

    eventThread = std::thread ([this] { run(); });
}

HttpClient::~HttpClient()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }

    // Without the wake, the join could wait out a whole idle poll. The join must come before the
    // cleanups, as the event thread uses the multi handle until it ends.
    wake();
    eventThread.join();

    curl_multi_cleanup (curl->multi);
    curl_share_cleanup (curl->share);
    curl_global_cleanup();
}

void HttpClient::wake() { curl_multi_wakeup (curl->multi); }

HttpAnswer HttpClient::perform (const HttpExchange& exchange, RequestCancellation* cancellation)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto answer = performOnce (exchange, cancellation);

    if (! answer.connectionLost || ! exchange.isSafeToRepeat())
        return answer;

    if (! pauseBeforeRetry (cancellation))
    {
        HttpAnswer cancelled;
        cancelled.outcome = HttpAnswer::Outcome::cancelled;
        return cancelled;
    }

    // The second try within what is left of the exchange's own time limit.
    auto again = exchange;
    again.timeLimitMs -= static_cast<int> (juce::Time::getMillisecondCounterHiRes() - started);

    if (again.timeLimitMs <= 0)
        return answer;

    return performOnce (again, cancellation);
}

bool HttpClient::pauseBeforeRetry (RequestCancellation* cancellation)
{
    if (cancellation != nullptr)
        return cancellation->pauseUnlessCancelled (lostConnectionPauseMs);

    std::this_thread::sleep_for (std::chrono::milliseconds (lostConnectionPauseMs));
    return true;
}

HttpAnswer HttpClient::performOnce (const HttpExchange& exchange, RequestCancellation* cancellation)
{
    HttpTransfer::Setup setup { extraAuthorities, curl->share, [this] { wake(); } };
    auto transfer = std::make_shared<HttpTransfer> (exchange, setup);

    HttpAnswer notStarted;

    if (! transfer->isReady())
        return notStarted;

    if (cancellation != nullptr && ! cancellation->attach (transfer))
    {
        notStarted.outcome = HttpAnswer::Outcome::cancelled;
        return notStarted;
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        incoming.push_back (transfer);
        ++inProgress;
    }

    wake();
    auto answer = transfer->waitForAnswer();

    if (cancellation != nullptr)
        cancellation->detach();

    return answer;
}

size_t HttpClient::numTransfersInProgress() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return inProgress;
}

void HttpClient::run()
{
    // Named, so that a look at the process's threads (a debugger, the idle benchmark) tells it apart.
    juce::Thread::setCurrentThreadName ("HTTP events");
    auto* multi = curl->multi;
    std::vector<std::shared_ptr<HttpTransfer>> active;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (quitting)
                break;
        }

        takeNewTransfers (active);
        dropCancelledTransfers (active);

        int running = 0;
        curl_multi_perform (multi, &running);
        finishDoneTransfers (active);

        curl_multi_poll (multi, nullptr, 0, active.empty() ? noExchangePollMs : idlePollMs, nullptr);
    }

    // Only possible once nobody waits any more, but the handles must leave the multi
    // handle before it goes.
    takeNewTransfers (active);

    for (auto& transfer : active)
    {
        curl_multi_remove_handle (multi, transfer->handle());
        transfer->abandon();
    }
}

void HttpClient::takeNewTransfers (std::vector<std::shared_ptr<HttpTransfer>>& active)
{
    auto* multi = curl->multi;
    std::vector<std::shared_ptr<HttpTransfer>> arrived;

    {
        const std::lock_guard<std::mutex> guard (lock);
        arrived.swap (incoming);
    }

    for (auto& transfer : arrived)
    {
        if (curl_multi_add_handle (multi, transfer->handle()) == CURLM_OK)
        {
            active.push_back (std::move (transfer));
            continue;
        }

        // Ends the transfer as failed; otherwise the thread in perform() would wait forever.
        transfer->finish (CURLE_FAILED_INIT);
        const std::lock_guard<std::mutex> guard (lock);
        --inProgress;
    }
}

void HttpClient::dropCancelledTransfers (std::vector<std::shared_ptr<HttpTransfer>>& active)
{
    auto* multi = curl->multi;
    // Moves the cancelled transfers to the end: of five active with two cancelled, three stay in
    // front and inProgress drops by two. They need no finish(), since the cancellation itself has
    // already released the waiting thread.
    const auto cancelled = std::stable_partition (active.begin(), active.end(), [] (const auto& transfer) { return ! transfer->isCancelled(); });

    // Whatever the transfer was doing, its handle leaves here, on the thread that may wait.
    for (auto it = cancelled; it != active.end(); ++it)
        curl_multi_remove_handle (multi, (*it)->handle());

    const auto numCancelled = static_cast<size_t> (std::distance (cancelled, active.end()));
    active.erase (cancelled, active.end());

    const std::lock_guard<std::mutex> guard (lock);
    inProgress -= numCancelled;
}

void HttpClient::finishDoneTransfers (std::vector<std::shared_ptr<HttpTransfer>>& active)
{
    auto* multi = curl->multi;
    int messagesLeft = 0;

    while (auto* message = curl_multi_info_read (multi, &messagesLeft))
    {
        if (message->msg != CURLMSG_DONE)
            continue;

        // Copied out first, because removing the handle from the multi handle invalidates the
        // message.
        auto* easy = message->easy_handle;
        const auto code = message->data.result;
        const auto found = std::find_if (active.begin(), active.end(), [easy] (const auto& transfer) { return transfer->handle() == easy; });

        if (found == active.end())
            continue;

        // Taken out before finishing, so the waiting thread may clean the handle up at once.
        auto transfer = *found;
        active.erase (found);
        curl_multi_remove_handle (multi, easy);
        transfer->finish (code);

        const std::lock_guard<std::mutex> guard (lock);
        --inProgress;
    }
}
