#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include "net/ApiRequest.h"
#include "net/HttpClient.h"
#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

/** The service's side of a login by code, driven the way the plug-in and a person's browser do it. */
namespace LoginCodeFlow
{
    /** Asks the service for a login code, as the login popup does, and returns its answer. */
    inline nlohmann::json requestCode()
    {
        auto answer = ApiRequest()
                          .header ("Content-Type", "application/json")
                          .post (serviceUrl ("/qrtoken/generate"))
                          .field ("request_id", juce::Uuid().toString())
                          .execute();
        return nlohmann::json::parse (answer.bodyAsString.toStdString(), nullptr, false);
    }

    /** Stores a code answer in the processor, as the login popup does after a successful request. */
    inline void store (VolsnapPluginAudioProcessor& processor, const nlohmann::json& answer)
    {
        const juce::ScopedLock lock (processor.dataLock);
        processor.qrLoginResponse = answer;
    }

    inline nlohmann::json stored (VolsnapPluginAudioProcessor& processor)
    {
        const juce::ScopedLock lock (processor.dataLock);
        return processor.qrLoginResponse;
    }

    /** Without a limit, a peer that never answers would hold the caller for minutes. */
    inline constexpr int confirmTimeoutMs = 10000;

    /** Confirms the code for a demo user the way a person does: submitting the service's
        confirm page, an HTML form sent as a URL-encoded POST. Returns the HTTP status. */
    inline int confirmInBrowser (const juce::String& code, const juce::String& email)
    {
        const auto form = "code=" + juce::URL::addEscapeChars (code, true) + "&user=" + juce::URL::addEscapeChars (email, true);
        HttpExchange exchange;
        exchange.verb = "POST";
        exchange.address = serviceUrl ("/confirm");
        exchange.headers.set ("Content-Type", "application/x-www-form-urlencoded");
        exchange.body = form.toStdString();
        exchange.connectionTimeoutMs = confirmTimeoutMs;

        // Through the plug-in's client, which also trusts a test's own certificate authority.
        return HttpClient::shared (HttpClient::Traffic::requests)->perform (exchange).status;
    }
}
