#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

/*
    The libcurl scripts/build-windows cross-builds (static, Schannel, nghttp2, MinGW's zlib),
    reached through the plug-in's own target as the plug-in's HTTP client reaches it, doing real
    transfers under Wine with the reference service that run-under-wine starts natively on
    127.0.0.1 (plain HTTP: the service has no TLS).
*/
namespace
{
    std::string serviceUrl()
    {
        const auto* url = std::getenv ("VOLSNAP_SERVICE_URL");
        return url != nullptr ? url : "";
    }

    size_t appendToBody (char* data, size_t size, size_t count, void* body)
    {
        static_cast<std::string*> (body)->append (data, size * count);
        return size * count;
    }

    /** One request on an easy handle of its own, with what came back. */
    struct Transfer
    {
        explicit Transfer (const std::string& path)
        {
            curl_easy_setopt (handle, CURLOPT_URL, (serviceUrl() + path).c_str());
            curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
            // HTTP/2 wherever TLS offers it; the plain HTTP of these tests stays HTTP/1.1.
            curl_easy_setopt (handle, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_2TLS);
            curl_easy_setopt (handle, CURLOPT_PIPEWAIT, 1L);
            // The service is on this machine: a proxy named in the environment is not asked.
            curl_easy_setopt (handle, CURLOPT_NOPROXY, "*");
            curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, appendToBody);
            curl_easy_setopt (handle, CURLOPT_WRITEDATA, &body);
        }

        ~Transfer()
        {
            curl_easy_cleanup (handle);
            curl_slist_free_all (headers);
        }

        Transfer (const Transfer&) = delete;
        Transfer& operator= (const Transfer&) = delete;

        void addHeader (const char* line)
        {
            headers = curl_slist_append (headers, line);
            curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers);
        }

        void postJson (const std::string& json)
        {
            addHeader ("Content-Type: application/json");
            curl_easy_setopt (handle, CURLOPT_COPYPOSTFIELDS, json.c_str());
        }

        long status() const
        {
            long code = 0;
            curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code);
            return code;
        }

        /** New connections this transfer opened: 0 when it was sent on one kept from before. */
        long connectionsOpened() const
        {
            long count = -1;
            curl_easy_getinfo (handle, CURLINFO_NUM_CONNECTS, &count);
            return count;
        }

        CURL* handle = curl_easy_init();
        curl_slist* headers = nullptr;
        std::string body;
    };

    /** Runs every transfer added to the multi handle to its end, waiting in curl_multi_poll
        between steps (on Windows a wait for an event the sockets are tied to with
        WSAEventSelect), and gives each easy handle's result. */
    std::map<CURL*, CURLcode> runToEnd (CURLM* multi)
    {
        std::map<CURL*, CURLcode> results;
        int running = 1;

        while (running > 0)
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                break;

            // The wait ends as soon as a socket is ready; its limit only bounds each round.
            if (running > 0 && curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }

        int left = 0;

        while (const auto* message = curl_multi_info_read (multi, &left))
            if (message->msg == CURLMSG_DONE)
                results[message->easy_handle] = message->data.result;

        return results;
    }

    class Libcurl : public testing::Test
    {
    protected:
        static void SetUpTestSuite() { ASSERT_EQ (curl_global_init (CURL_GLOBAL_DEFAULT), CURLE_OK); }
        static void TearDownTestSuite() { curl_global_cleanup(); }

        void SetUp() override { ASSERT_FALSE (serviceUrl().empty()) << "VOLSNAP_SERVICE_URL names no service"; }
    };
}

TEST_F (Libcurl, IsTheStaticSchannelBuildWithHttp2ForHttpAndHttpsOnly)
{
    const auto* info = curl_version_info (CURLVERSION_NOW);
    ASSERT_NE (info, nullptr);

    // The library linked is the one whose headers were compiled against.
    EXPECT_EQ (info->version_num, (unsigned int) LIBCURL_VERSION_NUM) << info->version;

    ASSERT_NE (info->ssl_version, nullptr);
    EXPECT_NE (std::strstr (info->ssl_version, "Schannel"), nullptr) << info->ssl_version;
    EXPECT_EQ (std::strstr (info->ssl_version, "OpenSSL"), nullptr) << info->ssl_version;

    EXPECT_NE (info->nghttp2_version, nullptr);
    EXPECT_NE (info->libz_version, nullptr);

    for (const auto feature : { CURL_VERSION_SSL, CURL_VERSION_HTTP2, CURL_VERSION_LIBZ, CURL_VERSION_ASYNCHDNS,
                                CURL_VERSION_THREADSAFE, CURL_VERSION_IPV6, CURL_VERSION_LARGEFILE })
        EXPECT_NE (info->features & feature, 0) << "feature bit " << feature;

    for (const auto absent : { CURL_VERSION_IDN, CURL_VERSION_BROTLI, CURL_VERSION_ZSTD, CURL_VERSION_PSL })
        EXPECT_EQ (info->features & absent, 0) << "feature bit " << absent;

    std::set<std::string> protocols;

    for (auto* protocol = info->protocols; *protocol != nullptr; ++protocol)
        protocols.insert (*protocol);

    EXPECT_EQ (protocols, (std::set<std::string> { "http", "https" }));
}

TEST_F (Libcurl, AnEasyHandleGetsStatusAndBodyAndKeepsItsConnection)
{
    Transfer page ("/plugin-download");
    ASSERT_EQ (curl_easy_perform (page.handle), CURLE_OK);
    EXPECT_EQ (page.status(), 200);
    EXPECT_NE (page.body.find ("<h1>Volsnap plug-in</h1>"), std::string::npos) << page.body;
    EXPECT_EQ (page.connectionsOpened(), 1);

    char* contentType = nullptr;
    curl_easy_getinfo (page.handle, CURLINFO_CONTENT_TYPE, &contentType);
    ASSERT_NE (contentType, nullptr);
    EXPECT_EQ (std::string (contentType), "text/html; charset=utf-8");

    // The same handle again, now with a token the service does not know: the answer comes
    // over the connection the first request opened.
    page.body.clear();
    page.addHeader ("Authorization: Bearer not-a-token");
    curl_easy_setopt (page.handle, CURLOPT_URL, (serviceUrl() + "/api/v1/me").c_str());
    ASSERT_EQ (curl_easy_perform (page.handle), CURLE_OK);
    EXPECT_EQ (page.status(), 401);
    EXPECT_NE (page.body.find ("\"error\""), std::string::npos) << page.body;
    EXPECT_EQ (page.connectionsOpened(), 0);
}

TEST_F (Libcurl, AMultiHandleRunsTransfersSideBySideAndReusesItsConnections)
{
    std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> multi (curl_multi_init(), curl_multi_cleanup);
    ASSERT_NE (multi, nullptr);
    ASSERT_EQ (curl_multi_setopt (multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX), CURLM_OK);

    Transfer page ("/plugin-download");
    Transfer noToken ("/api/v1/me");
    Transfer loginCode ("/qrtoken/generate");
    loginCode.postJson (R"({"request_id": "libcurl-under-wine"})");
    Transfer missing ("/no/such/endpoint");

    const std::vector<Transfer*> transfers { &page, &noToken, &loginCode, &missing };

    for (auto* transfer : transfers)
        ASSERT_EQ (curl_multi_add_handle (multi.get(), transfer->handle), CURLM_OK);

    const auto results = runToEnd (multi.get());

    for (auto* transfer : transfers)
    {
        ASSERT_EQ (results.count (transfer->handle), 1u);
        EXPECT_EQ (results.at (transfer->handle), CURLE_OK);
        curl_multi_remove_handle (multi.get(), transfer->handle);
    }

    EXPECT_EQ (page.status(), 200);
    EXPECT_NE (page.body.find ("<h1>Volsnap plug-in</h1>"), std::string::npos) << page.body;
    EXPECT_EQ (noToken.status(), 401);
    EXPECT_NE (noToken.body.find ("\"error\""), std::string::npos) << noToken.body;
    EXPECT_EQ (loginCode.status(), 200);
    EXPECT_NE (loginCode.body.find ("\"token\""), std::string::npos) << loginCode.body;
    EXPECT_EQ (missing.status(), 404);

    // A later transfer, on an easy handle of its own, is sent over a connection the multi
    // handle kept.
    Transfer again ("/plugin-download");
    ASSERT_EQ (curl_multi_add_handle (multi.get(), again.handle), CURLM_OK);
    const auto laterResults = runToEnd (multi.get());
    curl_multi_remove_handle (multi.get(), again.handle);

    ASSERT_EQ (laterResults.count (again.handle), 1u);
    EXPECT_EQ (laterResults.at (again.handle), CURLE_OK);
    EXPECT_EQ (again.status(), 200);
    EXPECT_EQ (again.body, page.body);
    EXPECT_EQ (again.connectionsOpened(), 0);
}

TEST_F (Libcurl, AWakeupFromAnotherThreadEndsAPoll)
{
    std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> multi (curl_multi_init(), curl_multi_cleanup);
    ASSERT_NE (multi, nullptr);

    std::thread waker ([&multi] { curl_multi_wakeup (multi.get()); });

    // Nothing to transfer and an hour to wait: only the wakeup ends this poll (on Windows curl
    // sets the event the poll waits on, which Wine must carry across threads). Were it lost,
    // the test would hang until run-under-wine ends the program.
    constexpr int anHourMs = 60 * 60 * 1000;
    EXPECT_EQ (curl_multi_poll (multi.get(), nullptr, 0, anHourMs, nullptr), CURLM_OK);
    waker.join();
}
