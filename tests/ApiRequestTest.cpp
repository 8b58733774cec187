/*
 * Checks how requests are built, what reaches the wire and how the outcome comes back. Most cases
 * send to a reference service that records what arrived, then compare the record or the returned
 * answer; one reads the raw request head, and one connects to a closed port. Faults are set on the
 * service before the exchange they are meant for, under the verb and path that the request will
 * use. The last cases send nothing: they check that requests behave as values and how addresses
 * are put together.
 */
#include <gtest/gtest.h>

#include "helpers/AnswerBody.h"

#include "helpers/ClosedLoopbackPort.h"
#include "helpers/RawRequestCapture.h"
#include "helpers/ServiceFixture.h"
#include "net/ApiRequest.h"
#include "net/HttpClient.h"
#include "net/ServiceUrls.h"

#include <nlohmann/json.hpp>

namespace
{
    // Any address the service does not know: it answers 404 but logs what arrived.
    constexpr const char* echoPath = "/test/echo";

    class ApiRequestTest : public ServiceTest
    {
    protected:
        // An ASSERT cannot be used in a function that returns a value, so an empty log is reported
        // by EXPECT and answered with an empty record; calling back() on it would be undefined.
        ReferenceService::RecordedRequest lastRequest()
        {
            const auto all = service().requests();
            EXPECT_FALSE (all.empty());
            return all.empty() ? ReferenceService::RecordedRequest {} : all.back();
        }

        static std::vector<std::string> memberNames (const std::string& body)
        {
            std::vector<std::string> names;
            // ordered_json keeps the members as they stand in the text. The plain json type sorts
            // them by name, which would hide a wrong order.
            const auto document = nlohmann::ordered_json::parse (body);

            for (const auto& [name, value] : document.items())
                names.push_back (name);

            return names;
        }
    };
}

//==============================================================================
TEST_F (ApiRequestTest, GetSendsNoBody)
{
    ApiRequest().get (serviceUrl (echoPath)).execute();

    const auto sent = lastRequest();
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (sent.path, echoPath);
    EXPECT_TRUE (sent.body.empty());
    // Even "Content-Length: 0" would fail here: a GET must not announce a body at all.
    EXPECT_FALSE (sent.hasHeader ("Content-Length"));
}

TEST_F (ApiRequestTest, FieldsAreSentAsOneObjectInTheOrderSet)
{
    ApiRequest().post (serviceUrl (echoPath)).field ("version_id", "501").field ("track", 7).execute();

    const auto sent = lastRequest();
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (memberNames (sent.body), (std::vector<std::string> { "version_id", "track" }));
    // JUCE's writer: multi-line, two-space indent, CR LF line ends.
    EXPECT_EQ (sent.body, "{\r\n  \"version_id\": \"501\",\r\n  \"track\": 7\r\n}");
}

TEST_F (ApiRequestTest, ARepeatedFieldKeepsItsFirstPlaceWithTheLastValue)
{
    // Setting "a" to 1, "b" to 2 and "a" to "three" must give a before b, with "three" as the
    // value of a.
    ApiRequest().post (serviceUrl (echoPath)).field ("a", 1).field ("b", 2).field ("a", "three").execute();

    const auto body = nlohmann::ordered_json::parse (lastRequest().body);
    EXPECT_EQ (memberNames (lastRequest().body), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ (body["a"], "three");
    EXPECT_EQ (body["b"], 2);
}

TEST_F (ApiRequestTest, NestedObjectsAndNonAsciiTextTravelAsJson)
{
    auto track = std::make_unique<juce::DynamicObject>();
    // CharPointer_UTF8 is needed because juce::String takes a plain char pointer as ASCII. The
    // quotes inside the title check that the writer escapes them.
    track->setProperty ("title", juce::String (juce::CharPointer_UTF8 ("Ch\xc5\x93ur \"live\"")));

    // The var takes over the released object, which is reference-counted, so nothing here deletes
    // it.
    ApiRequest().post (serviceUrl (echoPath)).field ("track", juce::var (track.release())).execute();

    EXPECT_EQ (nlohmann::json::parse (lastRequest().body)["track"]["title"], "Ch\xc5\x93ur \"live\"");
}

//==============================================================================
TEST_F (ApiRequestTest, HeadersKeepTheirFirstPlaceAndNameWhenSetAgainInAnotherCase)
{
    ApiRequest request;
    request.header ("Content-Type", "application/json");
    request.header ("Authorization", "Bearer first");
    request.header ("X-Client", "volsnap");
    // Four calls leave three headers: this one replaces "Bearer first" but keeps the second place
    // and the spelling "Authorization".
    request.header ("authorization", "Bearer second");

    EXPECT_EQ (request.headers.getAllKeys(), (juce::StringArray { "Content-Type", "Authorization", "X-Client" }));
    EXPECT_EQ (request.headers["Authorization"], "Bearer second");

    request.get (serviceUrl (echoPath)).execute();

    // Comparing the whole list of values also shows that the header went out once and not twice.
    EXPECT_EQ (lastRequest().headerValues ("Authorization"), (std::vector<std::string> { "Bearer second" }));
    EXPECT_EQ (lastRequest().header ("X-Client"), "volsnap");
}

TEST (ApiRequestWire, AHeaderWithAnEmptyValueIsStillSent)
{
    // Captures the head as sent, since the difference between an empty header and an absent one
    // must be seen in the raw lines. curl leaves out a header given as a name and colon with
    // nothing after it, so an empty value needs its own treatment.
    RawRequestCapture capture;
    ApiRequest request;
    request.header ("Authorization", {});
    request.header ("Content-Type", "application/json");

    const auto answer = request.get (capture.address ("/api/v1/me")).execute();
    const auto lines = juce::StringArray::fromLines (capture.head());

    EXPECT_EQ (answer.status, 200);
    // The space after the colon is optional in HTTP, so both spellings pass.
    EXPECT_TRUE (lines.contains ("Authorization:") || lines.contains ("Authorization: ")) << capture.head();
    EXPECT_TRUE (lines.contains ("Content-Type: application/json")) << capture.head();
}

//==============================================================================
TEST_F (ApiRequestTest, AnErrorStatusWithAJsonBodyIsAnOkResult)
{
    // Kept in a variable, because the last check reads the response that execute stores in the
    // request.
    auto request = ApiRequest().get (apiUrl ("/me"));
    const auto answer = request.execute();

    EXPECT_EQ (answer.status, 401);
    // The result speaks of the exchange and the parsing, not of the status: callers must look at
    // the status to notice a 401.
    EXPECT_TRUE (answer.result.wasOk());
    EXPECT_TRUE (juce::String (answer.bodyAsString).contains ("\"error\""));
    EXPECT_EQ (textOf (answer, "error"), "missing_token");
    EXPECT_EQ (request.response.status, 401) << "execute keeps the outcome in the request too";
}

TEST_F (ApiRequestTest, ABodyThatIsNotJsonFailsWithTheParsersMessage)
{
    struct Case
    {
        ReferenceService::Fault::Body body;
        int status;
    };

    // One case has a success status and the other an error status, so that the parse failure is
    // shown not to depend on it.
    for (const auto& testCase : { Case { ReferenceService::Fault::Body::notJson, 200 },
                                  Case { ReferenceService::Fault::Body::html, 502 } })
    {
        ReferenceService::Fault fault;
        fault.status = testCase.status;
        fault.body = testCase.body;
        service().setFault ("GET", echoPath, fault);

        const auto answer = ApiRequest().get (serviceUrl (echoPath)).execute();

        EXPECT_TRUE (answer.result.failed());
        // The message must differ from the connection's, or an unreadable answer would look like a
        // lost connection. Status and raw body are kept despite the failure.
        EXPECT_NE (answer.result.getErrorMessage(), ApiRequest::connectionFailedMessage);
        EXPECT_FALSE (answer.result.getErrorMessage().isEmpty());
        EXPECT_EQ (answer.status, testCase.status);
        EXPECT_FALSE (answer.bodyAsString.isEmpty());
    }
}

TEST_F (ApiRequestTest, ResponseHeadersAreReadIgnoringCase)
{
    const auto answer = ApiRequest().get (apiUrl ("/me")).execute();

    // The names are asked for in all lower and all upper case, so an exact comparison of names
    // would fail for at least one of them.
    EXPECT_TRUE (answer.headers["content-type"].startsWith ("application/json"));
    EXPECT_TRUE (answer.headers["WWW-AUTHENTICATE"].startsWith ("Bearer"));
}

//==============================================================================
TEST (ApiRequestFailure, AClosedPortGivesStatusZeroAndTheConnectionMessage)
{
    ClosedLoopbackPort closed;
    ASSERT_NE (closed.number(), 0);
    const auto address = closed.url() + "/api/v1/me";

    // Bounds the wait on systems where a closed port does not refuse at once.
    auto request = ApiRequest().withConnectionTimeout (2000);
    request.header ("Content-Type", "application/json");
    const auto answer = request.get (address).execute();

    EXPECT_EQ (answer.status, 0);
    // The text is written out here to pin its wording; the other cases compare with the constant
    // and would follow any change to it.
    EXPECT_EQ (answer.result.getErrorMessage(), "HTTP request failed, check your internet connection");
    EXPECT_TRUE (answer.bodyAsString.isEmpty());
    EXPECT_TRUE (answer.body.is_null());
}

TEST_F (ApiRequestTest, ADroppedConnectionGivesStatusZeroAndTheConnectionMessage)
{
    ReferenceService::Fault fault;
    fault.dropConnection = true;
    // The path must be the one that apiUrl ("/me") leads to, or the fault would never apply.
    service().setFault ("GET", "/api/v1/me", fault);

    const auto answer = ApiRequest().get (apiUrl ("/me")).execute();

    EXPECT_EQ (answer.status, 0);
    EXPECT_EQ (answer.result.getErrorMessage(), ApiRequest::connectionFailedMessage);
    EXPECT_TRUE (answer.bodyAsString.isEmpty());
}

TEST_F (ApiRequestTest, OnAConnectionThatDropsOnlyAGetIsSentAgain)
{
    // Held, so that the exchanges below share their connections as the plug-in's do.
    const auto client = HttpClient::shared();

    ReferenceService::Fault fault;
    fault.dropConnection = true;

    for (const auto* verb : { "GET", "POST" })
    {
        SCOPED_TRACE (verb);
        // Clears the first pass's requests, so that its two GETs are not counted with the POST,
        // and its fault as well.
        service().clearRequests();
        service().clearFaults();
        // This exchange leaves an open connection behind for the next request to reuse. curl sends
        // a request again only when a reused connection fails, so without this step the GET would
        // go out once.
        ASSERT_EQ (ApiRequest().get (serviceUrl (echoPath)).execute().status, 404);

        service().setFault (verb, "/api/v1/tracks", fault);
        auto request = juce::String (verb) == "GET" ? ApiRequest().get (apiUrl ("/tracks")) : ApiRequest().post (apiUrl ("/tracks")).field ("title", "Once");
        // Zero for both verbs: the fault also drops the GET's second attempt.
        EXPECT_EQ (request.execute().status, 0);

        // The POST went out on a connection of its own, which curl does not retry: a second
        // one could create a second track.
        const auto all = service().requests();
        // Counted by path, so that the exchange that opened the connection is left out. The GET is
        // expected twice, the POST once.
        const auto sent = std::count_if (all.begin(), all.end(), [] (const auto& r) { return r.path == "/api/v1/tracks"; });
        EXPECT_EQ (sent, juce::String (verb) == "GET" ? 2 : 1);
    }
}

//==============================================================================
TEST (ApiRequestValue, GetAndPostLeaveTheTemplateUnchanged)
{
    ApiRequest requestTemplate;
    requestTemplate.header ("Content-Type", "application/json");

    // None of these requests is executed, so the addresses are never contacted.
    const auto get = requestTemplate.get ("http://127.0.0.1:1/a");
    auto post = requestTemplate.post ("http://127.0.0.1:1/b");
    const auto withField = post.field ("title", "Bass");

    EXPECT_TRUE (requestTemplate.verb.isEmpty());
    EXPECT_TRUE (requestTemplate.address.isEmpty());
    EXPECT_TRUE (requestTemplate.fields.isEmpty());

    EXPECT_EQ (get.verb, "GET");
    EXPECT_EQ (get.address, "http://127.0.0.1:1/a");
    EXPECT_EQ (get.headers["Content-Type"], "application/json");

    EXPECT_EQ (post.verb, "POST");
    EXPECT_EQ (post.fields["title"].toString(), "Bass") << "field changes the request it is called on";
    EXPECT_EQ (withField.fields["title"].toString(), "Bass") << "and returns a copy of it";

    auto copy = withField;
    // Had the copies shared one set of fields, this would turn the title in withField into "Drums"
    // too.
    copy.field ("title", "Drums");
    EXPECT_EQ (withField.fields["title"].toString(), "Bass") << "copies do not share their fields";
}

TEST (ServiceUrls, BuildAddressesFromTheBaseAddress)
{
    const char* variable = "VOLSNAP_SERVICE_URL";
    // The variable belongs to the whole process, so its value is kept and put back at the end;
    // otherwise later tests would talk to another address.
    const juce::String previous = juce::SystemStats::getEnvironmentVariable (variable, {});

    setenv (variable, "http://service.test:9000", 1);
    EXPECT_EQ (apiUrl ("/projects"), "http://service.test:9000/api/v1/projects");
    EXPECT_EQ (serviceUrl ("/qrtoken/generate"), "http://service.test:9000/qrtoken/generate");

    // The slash at the end of the base must not be doubled: "9000/" and "/plugin-download" join
    // with a single one.
    setenv (variable, "http://service.test:9000/", 1);
    EXPECT_EQ (serviceUrl ("/plugin-download"), "http://service.test:9000/plugin-download");

    // Without the variable the address compiled in as the default applies.
    unsetenv (variable);
    EXPECT_EQ (serviceBaseUrl(), VOLSNAP_DEFAULT_SERVICE_URL);

    // When there was no value before, the variable simply stays unset.
    if (previous.isNotEmpty())
        setenv (variable, previous.toRawUTF8(), 1);
}
