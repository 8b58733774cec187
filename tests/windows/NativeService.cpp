/*
 * Gives tests a way to act on the running service over HTTP: log a user in, read the log of
 * received requests and prepare the answers it will give. Every call goes through exchange(),
 * which blocks until it has a status and a body; postJson() adds a JSON document built by
 * object(). issueToken() and requests() record a test failure themselves, while
 * answerEveryLoginPollWith() and redirect() return false and leave the verdict to the caller. The
 * log and the prepared answers live in the service, not here, so tests clear them with
 * clearRequests() and clearFaults().
 */
#include "NativeService.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int timeoutMs = 10000;

    struct Answer
    {
        // Stays 0 when no response came, so a check for 200 also catches a service that cannot be
        // reached.
        int status = 0;
        juce::String body;
    };

    Answer exchange (const juce::String& method, juce::URL address, const juce::String& headers = {})
    {
        Answer answer;
        // URL parameters and POST data travel in the request body, not in the address. The method
        // is set explicitly because DELETE is needed as well as GET and POST.
        auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                           .withHttpRequestCmd (method)
                           .withExtraHeaders (headers)
                           .withConnectionTimeoutMs (timeoutMs)
                           .withStatusCode (&answer.status);

        if (auto stream = address.createInputStream (options))
            answer.body = stream->readEntireStreamAsString();

        return answer;
    }

    Answer postJson (const juce::String& path, const juce::var& document)
    {
        return exchange ("POST",
                         juce::URL (NativeService::url() + path).withPOSTData (juce::JSON::toString (document, true)),
                         "Content-Type: application/json");
    }

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        // The var returned below shares ownership of this reference-counted object, so nobody
        // deletes it by hand.
        auto* document = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            document->setProperty (name, value);

        return juce::var (document);
    }

    juce::var userDocument (const NativeService::User& user)
    {
        return object ({ { "id", user.id }, { "email", user.email }, { "name", user.name }, { "account_id", user.accountId } });
    }
}

namespace NativeService
{
    User alice() { return { "u-1001", "alice@example.com", "Alice Martin", "acc-1" }; }

    juce::String url() { return juce::SystemStats::getEnvironmentVariable ("VOLSNAP_SERVICE_URL", {}); }

    // Plays both sides of a login: it asks for a code as the plug-in does, confirms it as the user
    // does on the page, then collects the token. The request id and the code tie the three calls
    // together. If a call fails, the test is marked as failed and the result may be empty.
    juce::String issueToken (const User& user)
    {
        const auto requestId = juce::Uuid().toString();
        const auto code = postJson ("/qrtoken/generate", object ({ { "request_id", requestId } }));
        // A body that is not JSON, or has no such member, ends up as an empty string, which the
        // check below catches.
        const auto loginCode = juce::JSON::parse (code.body).getProperty ("token", {}).toString();

        if (code.status != 200 || loginCode.isEmpty())
        {
            // ADD_FAILURE() does not stop the test, so the function has to return by itself.
            ADD_FAILURE() << "no login code from " << url() << ": " << code.status << " " << code.body;
            return {};
        }

        // Sent as form fields in the body, with special characters escaped: the "@" of an e-mail
        // address becomes "%40".
        const auto confirmed = exchange ("POST",
                                         juce::URL (url() + "/confirm")
                                             .withParameter ("code", loginCode)
                                             .withParameter ("user", user.email));

        if (confirmed.status != 200)
        {
            ADD_FAILURE() << "the confirmation page answered " << confirmed.status;
            return {};
        }

        const auto login = postJson ("/qrtoken/validated", object ({ { "request_id", requestId }, { "token", loginCode } }));
        const auto token = juce::JSON::parse (login.body).getProperty ("jwt", {}).toString();

        if (login.status != 200 || token.isEmpty())
            ADD_FAILURE() << "the confirmed login was not handed out: " << login.status << " " << login.body;

        return token;
    }

    std::vector<Request> requests()
    {
        std::vector<Request> result;
        const auto answer = exchange ("GET", juce::URL (url() + "/admin/requests"));

        // The list is empty in this case too, so only the recorded failure tells it from a log
        // without requests.
        if (answer.status != 200)
        {
            ADD_FAILURE() << "no request log from the service: " << answer.status;
            return result;
        }

        const auto log = juce::JSON::parse (answer.body);

        if (const auto* list = log.getArray())
        {
            for (const auto& entry : *list)
            {
                // The token flag is set below for an Authorization header in any letter case with
                // a non-empty value; which token it holds is not compared.
                Request request { entry["method"].toString(), entry["path"].toString() };

                // Headers as [name, value] pairs.
                if (const auto* headers = entry["headers"].getArray())
                    for (const auto& header : *headers)
                        if (const auto* pair = header.getArray(); pair != nullptr && pair->size() == 2)
                            if (pair->getReference (0).toString().equalsIgnoreCase ("Authorization")
                                && pair->getReference (1).toString().isNotEmpty())
                                request.carriedToken = true;

                result.push_back (request);
            }
        }

        return result;
    }

    void clearRequests() { exchange ("DELETE", juce::URL (url() + "/admin/requests")); }

    // Fetches the whole log again on each call. The path is matched by its start, so "/api/v1/me"
    // would also find "/api/v1/me?x=1" and "/api/v1/messages".
    std::vector<Request> requestsTo (const juce::String& method, const juce::String& pathStart)
    {
        std::vector<Request> matching;

        for (const auto& request : requests())
            if (request.method == method && request.path.startsWith (pathStart))
                matching.push_back (request);

        return matching;
    }

    bool answerEveryLoginPollWith (const User& user, const juce::String& token)
    {
        const auto login = object ({ { "user", userDocument (user) }, { "jwt", token } });
        // The login document goes in as text inside another JSON document, so it is serialised
        // here and once more, escaped, by postJson(). Its "jwt" member is the one issueToken()
        // reads from the same path.
        const auto fault = object ({ { "method", "POST" },
                                     { "path", "/qrtoken/validated" },
                                     { "status", 200 },
                                     { "body", "custom" },
                                     { "custom_body", juce::JSON::toString (login, true) } });
        return postJson ("/admin/faults", fault).status == 200;
    }

    void clearFaults() { exchange ("DELETE", juce::URL (url() + "/admin/faults")); }

    // Uses the same endpoint as the prepared login answer, so clearFaults() addresses both.
    bool redirect (const juce::String& method, const juce::String& path, const juce::String& location)
    {
        constexpr int found = 302;
        const auto fault = object ({ { "method", method }, { "path", path }, { "status", found }, { "location", location } });
        return postJson ("/admin/faults", fault).status == 200;
    }
}
