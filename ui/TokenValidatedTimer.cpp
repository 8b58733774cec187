#include "ui/TokenValidatedTimer.h"

#include "net/ServiceUrls.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/JsonMembers.h"

TokenValidatedTimer::TokenValidatedTimer (VolsnapPluginAudioProcessor& p) : processor (p)
{
    requestTemplate.header ("Content-Type", "application/json");
}

TokenValidatedTimer::~TokenValidatedTimer()
{
    stopTimer();
}

void TokenValidatedTimer::timerCallback()
{
    std::string code, requestId;

    {
        const juce::ScopedLock lock (processor.dataLock);
        const auto& codeValue = JsonMembers::read (processor.qrLoginResponse, "token");
        const auto& requestIdValue = JsonMembers::read (processor.qrLoginResponse, "request_id");

        if (! codeValue.is_string() || ! requestIdValue.is_string())
            return;

        code = codeValue.get<std::string>();
        requestId = requestIdValue.get<std::string>();
    }

    if (code.empty())
        return;

    // The answer is awaited on the message thread: a service that is out of reach must
    // not freeze the host for the HTTP layer's usual half minute.
    const auto answer = requestTemplate.post (serviceUrl ("/qrtoken/validated"))
                            .withConnectionTimeout (ApiRequest::messageThreadConnectionTimeoutMs)
                            .field ("request_id", juce::String::fromUTF8 (requestId.c_str()))
                            .field ("token", juce::String::fromUTF8 (code.c_str()))
                            .execute();

    if (! answer.isOkOrCreated())
        return;

    // A success ends the polling whatever the body says: the code is used up either way.
    stopTimer();

    // A body that is not JSON counts as an answer without a login.
    const auto body = nlohmann::json::parse (answer.bodyAsString.toStdString(), nullptr, false);
    const auto& user = JsonMembers::read (body, "user");
    const auto jwt = JsonMembers::text (JsonMembers::read (body, "jwt"));

    if (user.is_null() || ! jwt.has_value())
        return;

    processor.loginWithToken (*jwt);
}
