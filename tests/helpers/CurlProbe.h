#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <vector>

/**
    A libcurl handle (libcurl on OpenSSL, as the plug-in's client uses) for tests that look
    at a service from outside the plug-in: what TLS verification, connection reuse and TLS
    session resumption look like to a client, and how long a transfer took.

    Transfers made one after another share the handle's connections and TLS sessions, as a
    client that keeps its handle does. No proxy is used, whatever the environment says.
*/
class CurlProbe
{
public:
    struct Transfer
    {
        CURLcode result = CURLE_FAILED_INIT;
        long status = 0;
        std::string body;

        /** Connections the transfer had to open (0: it reused one). */
        long newConnections = 0;

        /** The TLS session was resumed from an earlier connection. */
        bool sessionResumed = false;

        /** From the call to its return, connecting included. */
        std::chrono::steady_clock::duration took {};

        bool succeeded() const { return result == CURLE_OK; }
    };

    CurlProbe() :
        handle (curl_easy_init())
    {
    }

    ~CurlProbe() { curl_easy_cleanup (handle); }

    CurlProbe (const CurlProbe&) = delete;
    CurlProbe& operator= (const CurlProbe&) = delete;

    /** Trusts this PEM file's authorities only; by default the system's store. */
    void trustOnly (const std::string& authorityFile) { curl_easy_setopt (handle, CURLOPT_CAINFO, authorityFile.c_str()); }

    /** Closes each connection after its transfer, so every transfer opens a new one. */
    void closeConnectionsAfterUse() { curl_easy_setopt (handle, CURLOPT_FORBID_REUSE, 1L); }

    Transfer get (const std::string& address, const std::vector<std::string>& headers = {})
    {
        curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L);
        return perform (address, headers);
    }

    Transfer post (const std::string& address, const std::string& body, const std::vector<std::string>& headers = {})
    {
        curl_easy_setopt (handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (body.size()));

        // Sent at once: a body of more than a megabyte would otherwise wait for "100 Continue".
        auto withHeaders = headers;
        withHeaders.push_back ("Expect:");
        return perform (address, withHeaders);
    }

private:
    Transfer perform (const std::string& address, const std::vector<std::string>& headers)
    {
        Transfer transfer;
        curl_slist* headerList = nullptr;

        for (const auto& header : headers)
            headerList = curl_slist_append (headerList, header.c_str());

        curl_easy_setopt (handle, CURLOPT_URL, address.c_str());
        curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headerList);
        curl_easy_setopt (handle, CURLOPT_NOPROXY, "*");
        curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, connectLimitMs);
        curl_easy_setopt (handle, CURLOPT_TIMEOUT_MS, transferLimitMs);
        curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &CurlProbe::received);
        curl_easy_setopt (handle, CURLOPT_WRITEDATA, &transfer.body);
        curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &CurlProbe::headerReceived);
        curl_easy_setopt (handle, CURLOPT_HEADERDATA, this);

        current = &transfer;
        const auto started = std::chrono::steady_clock::now();
        transfer.result = curl_easy_perform (handle);
        transfer.took = std::chrono::steady_clock::now() - started;
        current = nullptr;

        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &transfer.status);
        curl_easy_getinfo (handle, CURLINFO_NUM_CONNECTS, &transfer.newConnections);
        curl_easy_setopt (handle, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all (headerList);
        return transfer;
    }

    static size_t received (char* bytes, size_t size, size_t count, void* body)
    {
        static_cast<std::string*> (body)->append (bytes, size * count);
        return size * count;
    }

    /** The TLS connection can be asked only while the transfer runs: at its first header line. */
    static size_t headerReceived (char*, size_t size, size_t count, void* probe)
    {
        auto& self = *static_cast<CurlProbe*> (probe);
        const curl_tlssessioninfo* tls = nullptr;

        if (curl_easy_getinfo (self.handle, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls != nullptr
            && tls->backend == CURLSSLBACKEND_OPENSSL && tls->internals != nullptr)
            self.current->sessionResumed = SSL_session_reused (static_cast<SSL*> (tls->internals)) == 1;

        return size * count;
    }

    static constexpr long connectLimitMs = 10000;
    static constexpr long transferLimitMs = 60000;

    CURL* handle;
    Transfer* current = nullptr;
};
