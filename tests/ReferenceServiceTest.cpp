/*
 * Exercises a running ReferenceService the way its clients do: requests go out over HTTP, while
 * the tests steer the same service in process through service(), for example to issue tokens, move
 * its clock or set faults. The data endpoints behind apiUrl want a bearer token, which the helpers
 * of the test class fetch and attach. Login has a fixed order: generate hands out a code for a
 * request id, a person confirms the code, and validated then trades it for a user and a token.
 * Most checks of a change read the state back through a later request, often as a second user, and
 * not from the service object.
 */
#include <gtest/gtest.h>

#include "helpers/AnswerBody.h"
#include <juce_graphics/juce_graphics.h>

#include "helpers/ServiceFixture.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"

#include <nlohmann/json.hpp>

#include <future>
#include <thread>

namespace
{
    using nlohmann::json;
    using Fault = ReferenceService::Fault;

    /** A plain download, as the plug-in fetches picture files: no headers at all. */
    struct Download
    {
        // Stays 0 when no HTTP answer came, so a failed connection cannot pass for a 200 or a 404.
        int status = 0;
        juce::MemoryBlock bytes;
        juce::String contentType;
    };

    // The stream options keep pointers to the headers and the status, so both are locals that
    // outlive the request. Without a stream the bytes stay empty.
    Download download (const juce::String& address)
    {
        Download result;
        juce::StringPairArray headers;
        auto stream = juce::URL (address).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                                 .withConnectionTimeoutMs (5000)
                                                                 .withResponseHeaders (&headers)
                                                                 .withStatusCode (&result.status));

        if (stream != nullptr)
            stream->readIntoMemoryBlock (result.bytes);

        result.contentType = headers.getValue ("Content-Type", {});
        return result;
    }

    // JUCE picks the format from the bytes themselves, whatever content type was sent. Bytes it
    // does not recognise give an invalid image with empty bounds.
    juce::Image decode (const juce::MemoryBlock& bytes)
    {
        return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    }

    class ReferenceServiceTest : public ServiceTest
    {
    protected:
        // Issues a new token on every call, so a test about one particular token has to use
        // withToken instead.
        ApiRequest as (const std::string& email) { return withToken (service().issueToken (email)); }

        static ApiRequest withToken (const std::string& token)
        {
            ApiRequest request;
            request.header ("Content-Type", "application/json");
            request.header ("Authorization", juce::String ("Bearer ") + token);
            return request;
        }

        // Keeps the JSON content type, so that the missing Authorization header is the one
        // difference from withToken.
        static ApiRequest anonymous()
        {
            ApiRequest request;
            request.header ("Content-Type", "application/json");
            return request;
        }

        // The false turns off exceptions: a body that is not JSON gives a discarded value instead
        // of ending the test with a throw.
        static json parsed (const ApiResponse& answer) { return json::parse (answer.bodyAsString.toStdString(), nullptr, false); }

        // Asks the service afresh each time, so two calls around an action show what the action
        // changed.
        json projectsOf (const std::string& email) { return parsed (as (email).get (apiUrl ("/projects")).execute()); }

        // Takes vars and not strings, so that a test can also send the wrong JSON type, such as
        // the number 502 for a version id.
        ApiResponse createTrack (const std::string& email, const juce::var& versionId, const juce::var& title)
        {
            auto track = std::make_unique<juce::DynamicObject>();
            track->setProperty ("title", title);
            // The var takes over the reference-counted object, hence release(): a unique_ptr that
            // kept it would delete it a second time.
            return as (email).post (apiUrl ("/tracks")).field ("version_id", versionId).field ("track", juce::var (track.release())).execute();
        }

        // Needs no token, because this is the step a client takes before it has one.
        ApiResponse generate (const juce::String& requestId)
        {
            return anonymous().post (serviceUrl ("/qrtoken/generate")).field ("request_id", requestId).execute();
        }

        // The "token" field carries the login code from generate. The bearer token comes back in
        // the answer, as "jwt".
        ApiResponse validated (const juce::String& requestId, const juce::String& code)
        {
            return anonymous().post (serviceUrl ("/qrtoken/validated")).field ("request_id", requestId).field ("token", code).execute();
        }

        /** Posts a raw body (JSON or not) and gives the status. */
        static int postText (const juce::String& address, const juce::String& body, const std::string& token = {})
        {
            // Gives 0 when no stream could be opened, which differs from every HTTP status a test
            // expects.
            int status = 0;
            // JUCE takes extra headers as one text with a line for each, so every header ends in a
            // newline.
            juce::String headers ("Content-Type: application/json\n");

            if (! token.empty())
                headers << "Authorization: Bearer " << token << "\n";

            // Goes past ApiRequest, whose fields are sent as JSON, because the callers need bodies
            // that are broken or are not an object.
            auto stream = juce::URL (address).withPOSTData (body).createInputStream (
                juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                    .withExtraHeaders (headers)
                    .withConnectionTimeoutMs (5000)
                    .withStatusCode (&status));
            return stream != nullptr ? status : 0;
        }

        /** Posts the confirmation form as a browser does. */
        int confirmInBrowser (const juce::String& code, const juce::String& email)
        {
            // The parameters travel in the body and not in the address, as they do when an HTML
            // form is posted.
            int status = 0;
            auto stream = juce::URL (serviceUrl ("/confirm"))
                              .withParameter ("code", code)
                              .withParameter ("user", email)
                              .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                                      .withConnectionTimeoutMs (5000)
                                                      .withStatusCode (&status));
            return stream != nullptr ? status : 0;
        }
    };
}

//==============================================================================
TEST_F (ReferenceServiceTest, ListensOnLoopbackOnly)
{
    EXPECT_GT (service().port(), 0);
    EXPECT_EQ (service().baseUrl(), "http://127.0.0.1:" + std::to_string (service().port()));
}

TEST_F (ReferenceServiceTest, APortItListensOnCannotBeTakenByASecondService)
{
    // Two services sharing a port would split the connections: a code confirmed on one is unknown to the other.
    ReferenceService::Options options;
    // The fixture's service holds this port for the whole test, so the constructor itself has to
    // fail and not some later request.
    options.port = service().port();
    EXPECT_THROW (ReferenceService second (options), std::runtime_error);
}

TEST_F (ReferenceServiceTest, DataEndpointsAnswer401WithAJsonBodyWithoutAValidToken)
{
    // This token was valid until the next line, which makes it a different case from a token the
    // service has never seen.
    const auto revoked = service().issueToken (ServiceFixture::alice);
    service().revokeToken (revoked);

    struct Credentials
    {
        const char* description;
        // With nullopt no header is added at all, while an empty string still adds one with an
        // empty value.
        std::optional<juce::String> authorization;
    };

    const Credentials credentials[] { { "no header", std::nullopt },
                                      { "empty header", juce::String() },
                                      { "no token", "Bearer " },
                                      { "unknown token", "Bearer 0123456789abcdef" },
                                      { "revoked token", "Bearer " + juce::String (revoked) },
                                      { "other scheme", "Basic YWxpY2U6c2VjcmV0" } };

    for (const auto& [description, authorization] : credentials)
    {
        auto request = anonymous();

        if (authorization.has_value())
            request.header ("Authorization", *authorization);

        // Building the list sends the four requests, so they have all been answered before the
        // first expectation runs.
        for (const auto& answer : { request.get (apiUrl ("/me")).execute(),
                                    request.get (apiUrl ("/projects")).execute(),
                                    request.get (apiUrl ("/projects/p-101")).execute(),
                                    request.post (apiUrl ("/tracks")).field ("version_id", "501").execute() })
        {
            EXPECT_EQ (answer.status, 401) << description;
            // A refusal has to be parseable too, so that a client can read the reason in the same
            // way as any other answer.
            EXPECT_TRUE (answer.result.wasOk()) << description << ": the error body is JSON";
            EXPECT_TRUE (memberOf (answer, "error").is_string()) << description;
        }
    }

    // Refused requests are logged as well: six credentials give six POSTs. This also proves that
    // the posts reached the service, without which the track count below would mean nothing.
    EXPECT_TRUE (service().requestsTo ("POST", "/api/v1/tracks").size() == std::size (credentials));
    // Version 501 starts with two demo tracks, so 2 means that none of the six posts added one.
    EXPECT_EQ (projectsOf (ServiceFixture::alice)["projects"]["p-101"]["versions"]["501"]["tracks"].size(), 2u)
        << "no track was created without a valid token";
}

TEST_F (ReferenceServiceTest, TheSchemeNameOfTheTokenIgnoresCase)
{
    auto request = anonymous();
    // The scheme is written in lower case here, while withToken sends "Bearer".
    request.header ("Authorization", "bearer " + juce::String (service().issueToken (ServiceFixture::bob)));

    EXPECT_EQ (request.get (apiUrl ("/me")).execute().status, 200);
}

//==============================================================================
TEST_F (ReferenceServiceTest, MeAnswersTheTokensUser)
{
    // Runs over the service's own user list, so a demo user added there is covered without a
    // change here.
    for (const auto& user : ReferenceService::users())
    {
        const auto answer = as (user.email).get (apiUrl ("/me")).execute();
        const auto document = parsed (answer);

        EXPECT_EQ (answer.status, 200);
        EXPECT_EQ (document["user"]["id"], user.id);
        EXPECT_EQ (document["user"]["email"], user.email);
        EXPECT_EQ (document["user"]["account_id"], user.accountId);
    }
}

TEST_F (ReferenceServiceTest, DemoUsersSpanTwoAccountsWithTwoUsersSharingOne)
{
    std::map<std::string, int> usersPerAccount;

    for (const auto& user : ReferenceService::users())
        ++usersPerAccount[user.accountId];

    // Has to come before the next line: operator[] inserts a missing key, and a missing "acc-1"
    // would then count as an account.
    EXPECT_GE (usersPerAccount.size(), 2u);
    EXPECT_EQ (usersPerAccount["acc-1"], 2);
}

TEST_F (ReferenceServiceTest, EachAccountSeesOnlyItsOwnProjects)
{
    const auto alice = projectsOf (ServiceFixture::alice)["projects"];
    const auto carol = projectsOf (ServiceFixture::carol)["projects"];
    const auto bob = projectsOf (ServiceFixture::bob)["projects"];

    EXPECT_TRUE (alice.contains ("p-101") && alice.contains ("p-102"));
    EXPECT_FALSE (alice.contains ("p-201"));
    // Alice and Carol share acc-1, so their whole documents match, not just the project ids.
    EXPECT_EQ (alice, carol);
    EXPECT_TRUE (bob.contains ("p-201") && bob.contains ("p-202"));
    EXPECT_FALSE (bob.contains ("p-101"));
}

TEST_F (ReferenceServiceTest, DemoProjectsHaveVersionsTracksAndPictureItemsOfTheDocumentedShape)
{
    const auto track = service().demoTrackOf (ServiceFixture::alice);
    // Held in a local because project and items below are references into it.
    const auto projects = projectsOf (ServiceFixture::alice)["projects"];
    const auto& project = projects[track.projectId];

    EXPECT_TRUE (project["title"].is_string());
    EXPECT_GE (project["versions"].size(), 2u);
    EXPECT_GE (project["versions"][track.versionId]["tracks"].size(), 2u);

    const auto& items = project["versions"][track.versionId]["tracks"][track.trackId]["items"];
    // Counted apart so that the totals below can require both kinds: pictures to show, and one
    // item of another type that a client has to skip.
    int pictures = 0, nullDescriptions = 0, others = 0;

    for (const auto& [key, item] : items.items())
    {
        if (item["type"] != "picture")
        {
            ++others;
            continue;
        }

        ++pictures;
        EXPECT_TRUE (item["id"].is_string());
        // Keeps clients from taking the map key for the id: the demo data makes the two differ on
        // purpose of this check.
        EXPECT_NE (item["id"], key) << "the item's id is its own member, not its key";
        EXPECT_TRUE (item["position"].is_number());
        EXPECT_TRUE (item["inserted_at"].is_string());
        // Exactly one demo picture has a null description, so that clients meet that case in
        // ordinary data.
        nullDescriptions += item["description"].is_null() ? 1 : 0;

        // rfind with position 0 can match at the very start only, so a result of 0 means that the
        // address begins with the service's own files path.
        for (const auto* size : { "plugin", "full" })
            EXPECT_EQ (item["url"][size].get<std::string>().rfind (service().baseUrl() + "/files/", 0), 0u) << size;
    }

    EXPECT_GE (pictures, 3);
    EXPECT_EQ (nullDescriptions, 1);
    EXPECT_EQ (others, 1) << "a note item that is not a picture";
}

TEST_F (ReferenceServiceTest, PictureFilesAreRealImagesAtBothSizesWithoutAToken)
{
    const auto track = service().demoTrackOf (ServiceFixture::bob);
    const auto items = projectsOf (ServiceFixture::bob)["projects"][track.projectId]["versions"][track.versionId]["tracks"][track.trackId]["items"];
    // The first item in key order, which has to be a picture, as its addresses are used below. It
    // is a reference, so items must stay alive.
    const auto& item = items.begin().value();

    // download sends no Authorization header, so a 200 here shows that picture files are served
    // without a token.
    const auto plugin = download (item["url"]["plugin"].get<std::string>());
    const auto full = download (item["url"]["full"].get<std::string>());

    EXPECT_EQ (plugin.status, 200);
    EXPECT_EQ (plugin.contentType, "image/png");
    // Both sizes have the same 16:9 shape: 480 x 270 here and 1600 x 900 for the full picture.
    EXPECT_EQ (decode (plugin.bytes).getBounds(), juce::Rectangle<int> (480, 270));

    EXPECT_EQ (full.status, 200);
    EXPECT_EQ (full.contentType, "image/jpeg");
    EXPECT_EQ (decode (full.bytes).getBounds(), juce::Rectangle<int> (1600, 900));

    EXPECT_EQ (download (service().baseUrl() + "/files/pic-0000/plugin.png").status, 404);
}

TEST_F (ReferenceServiceTest, RegisteredPictureFilesAreServedAsGiven)
{
    // The two pictures differ in size, so that an answer with the wrong file would show in its
    // bounds.
    const auto png = ReferenceService::makePng (32, 16);
    const auto jpeg = ReferenceService::makeJpeg (20, 10);
    const auto pngAddress = service().addPictureFile ("test/a.png", png, "image/png");
    // This path starts with a slash and the one above does not; both forms have to end in an
    // address that works.
    const auto jpegAddress = service().addPictureFile ("/test/b.jpg", jpeg, "image/jpeg");

    EXPECT_EQ (pngAddress, service().baseUrl() + "/files/test/a.png");

    const auto first = download (pngAddress);
    EXPECT_EQ (first.bytes, juce::MemoryBlock (png.data(), png.size()));
    EXPECT_EQ (decode (first.bytes).getBounds(), juce::Rectangle<int> (32, 16));
    EXPECT_EQ (decode (download (jpegAddress).bytes).getBounds(), juce::Rectangle<int> (20, 10));

    // Registering the same path again replaces the bytes. The type still says PNG, which gives
    // tests a picture that downloads well but does not decode.
    service().addPictureFile ("test/a.png", "not an image", "image/png");
    EXPECT_FALSE (decode (download (pngAddress).bytes).isValid());
}

//==============================================================================
TEST_F (ReferenceServiceTest, OneProjectIsAnsweredWithinTheAccountOnly)
{
    const auto own = as (ServiceFixture::alice).get (apiUrl ("/projects/p-101")).execute();
    EXPECT_EQ (own.status, 200);
    // The single answer equals the project's entry in the full document, so a client may use
    // either source.
    EXPECT_EQ (parsed (own), projectsOf (ServiceFixture::alice)["projects"]["p-101"]);

    // p-201 exists in Bob's account and p-999 in none that the tests know; Alice gets the same 404
    // for both.
    for (const auto* path : { "/projects/p-201", "/projects/p-999" })
    {
        const auto answer = as (ServiceFixture::alice).get (apiUrl (path)).execute();
        EXPECT_EQ (answer.status, 404) << path;
        EXPECT_TRUE (memberOf (answer, "error").is_string()) << path;
    }
}

TEST_F (ReferenceServiceTest, TestsReplaceTheProjectsDocumentOfAnAccountVerbatim)
{
    // Ranges from valid JSON of the wrong shape (a list for an object, a number for a title) to
    // broken and empty text. The service must pass each on without parsing or repairing it.
    const std::string texts[] { R"({"projects": []})", R"({"projects": {"x": {"title": 5}}})", "{ not json", "" };

    for (const auto& text : texts)
    {
        // The document belongs to the account and not to a user, so Alice and Carol both get it
        // while Bob's stays as it was.
        service().setProjectsDocument ("acc-1", text);

        EXPECT_EQ (as (ServiceFixture::alice).get (apiUrl ("/projects")).execute().bodyAsString, juce::String (text));
        EXPECT_EQ (as (ServiceFixture::carol).get (apiUrl ("/projects")).execute().bodyAsString, juce::String (text));
        EXPECT_TRUE (projectsOf (ServiceFixture::bob)["projects"].contains ("p-201")) << "other accounts keep theirs";
    }

    // Clearing brings back the account's own projects, so the replacement had not overwritten
    // them.
    service().clearProjectsDocument ("acc-1");
    EXPECT_TRUE (projectsOf (ServiceFixture::alice)["projects"].contains ("p-101"));
}

TEST_F (ReferenceServiceTest, TestsSetTheOneProjectAnswerOfAnIdThatIsPercentEncodedInThePath)
{
    // The slash is the hard part: unescaped, it would split the id into two path segments.
    const std::string id = "odd/id~with space";
    service().setProjectAnswer (id, R"({"title": "Odd", "versions": {}})");
    service().setProjectAnswer ("gone", R"({"error": "gone"})", 410);

    const auto address = apiUrl ("/projects/" + juce::URL::addEscapeChars (id, false));
    const auto odd = as (ServiceFixture::bob).get (address).execute();
    const auto gone = as (ServiceFixture::bob).get (apiUrl ("/projects/gone")).execute();

    EXPECT_EQ (odd.status, 200);
    EXPECT_EQ (parsed (odd)["title"], "Odd");
    // Setting answers in process is not logged, so the first entry is the GET for this id. The log
    // holds the path decoded, with its slash and space.
    EXPECT_EQ (service().requests().front().path, "/api/v1/projects/" + id);
    EXPECT_EQ (gone.status, 410);
}

//==============================================================================
TEST_F (ReferenceServiceTest, ACreatedTrackIsAnswered201AndAppearsInTheProjects)
{
    const auto answer = createTrack (ServiceFixture::alice, "502", "Backing vocals");

    EXPECT_EQ (answer.status, 201);
    const auto trackId = parsed (answer)["track"]["id"].get<std::string>();
    // Read back as Carol, who did not create the track: it belongs to the account that she shares
    // with Alice.
    const auto tracks = projectsOf (ServiceFixture::carol)["projects"]["p-101"]["versions"]["502"]["tracks"];

    // Has to stop the test when the id is missing, because operator[] on a const json must not be
    // given an unknown key.
    ASSERT_TRUE (tracks.contains (trackId));
    EXPECT_EQ (tracks[trackId]["title"], "Backing vocals");
    EXPECT_TRUE (tracks[trackId]["items"].empty());
}

TEST_F (ReferenceServiceTest, AMalformedCreateTrackRequestIsRefusedAndCreatesNothing)
{
    struct Case
    {
        const char* description;
        juce::var versionId, title;
        int status;
    };

    // Values of the wrong form give 422, while a well-formed id that the account does not have
    // gives 404. Version 601 exists, but in Bob's account, and is answered like an unknown one.
    const Case cases[] { { "numeric version id", 502, "Title", 422 },
                         { "empty version id", "", "Title", 422 },
                         { "empty title", "502", "", 422 },
                         { "blank title", "502", "   ", 422 },
                         { "title not text", "502", 7, 422 },
                         { "version of another account", "601", "Title", 404 },
                         { "unknown version", "999", "Title", 404 } };

    // Taken before the first bad request, so that one comparison at the end covers every case in
    // the table.
    const auto before = projectsOf (ServiceFixture::alice);

    for (const auto& c : cases)
    {
        const auto answer = createTrack (ServiceFixture::alice, c.versionId, c.title);
        EXPECT_EQ (answer.status, c.status) << c.description;
        EXPECT_TRUE (memberOf (answer, "error").is_string()) << c.description;
    }

    // Text that cannot be parsed gives 400, unlike the 422 for JSON with bad values.
    EXPECT_EQ (postText (apiUrl ("/tracks"), "{ \"version_id\": ", service().issueToken (ServiceFixture::alice)), 400)
        << "a body that is not JSON";

    EXPECT_EQ (projectsOf (ServiceFixture::alice), before);
    // Alice's document cannot show a track added to Bob's version, so his is checked as well; it
    // starts with one track.
    EXPECT_EQ (projectsOf (ServiceFixture::bob)["projects"]["p-201"]["versions"]["601"]["tracks"].size(), 1u);
}

TEST_F (ReferenceServiceTest, CreatedTracksAndLoginsSurviveARestart)
{
    const auto token = service().issueToken (ServiceFixture::bob);
    const auto trackId = parsed (createTrack (ServiceFixture::bob, "602", "Cello"))["track"]["id"].get<std::string>();

    fixture.restart();

    // Uses the token from before the restart. as() would issue a new one and hide the loss of the
    // old login.
    const auto answer = withToken (token).get (apiUrl ("/projects")).execute();
    EXPECT_EQ (answer.status, 200);
    EXPECT_EQ (parsed (answer)["projects"]["p-201"]["versions"]["602"]["tracks"][trackId]["title"], "Cello");
}

TEST_F (ReferenceServiceTest, TokensAreNotKeptInTheClear)
{
    // Issued before the files are listed, so that the stored form of this token is among what is
    // searched.
    const auto token = service().issueToken (ServiceFixture::alice);
    const auto files = fixture.dataFolder().findChildFiles (juce::File::findFiles, true);

    // With no files the loop below would check nothing and still pass.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
        EXPECT_FALSE (file.loadFileAsString().contains (token)) << file.getFullPathName();

    EXPECT_EQ (token.size(), 64u);
    // A second login of the same user gets a token of its own.
    EXPECT_NE (service().issueToken (ServiceFixture::alice), token);
}

//==============================================================================
TEST_F (ReferenceServiceTest, GenerateAnswersACodeAQrPngAndTheRequestId)
{
    const auto first = generate ("0123456789abcdef0123456789abcdef");
    const auto second = generate ("fedcba9876543210fedcba9876543210");

    EXPECT_EQ (first.status, 200);
    EXPECT_EQ (textOf (first, "request_id"), "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE (textOf (first, "token").isNotEmpty());
    EXPECT_NE (textOf (first, "token"), textOf (second, "token"));

    juce::MemoryOutputStream png;
    // The picture travels as Base64 text inside the JSON answer, so it has to be unpacked before
    // it can be decoded.
    ASSERT_TRUE (juce::Base64::convertFromBase64 (png, textOf (first, "qrcode")));
    const auto image = decode (png.getMemoryBlock());
    ASSERT_TRUE (image.isValid());
    // A QR code is square.
    EXPECT_EQ (image.getWidth(), image.getHeight());

    // The field is misnamed, then a number, then empty: generate accepts nothing but a non-empty
    // string.
    for (const auto& bad : { anonymous().post (serviceUrl ("/qrtoken/generate")).field ("requestId", "r").execute(),
                             anonymous().post (serviceUrl ("/qrtoken/generate")).field ("request_id", 5).execute(),
                             anonymous().post (serviceUrl ("/qrtoken/generate")).field ("request_id", "").execute() })
        EXPECT_EQ (bad.status, 400);

    // A form body is not JSON at all, while the list in the next line is valid JSON but not an
    // object. Both give 400.
    EXPECT_EQ (postText (serviceUrl ("/qrtoken/generate"), "request_id=r"), 400);
    EXPECT_EQ (postText (serviceUrl ("/qrtoken/validated"), "[1, 2]"), 400);
}

TEST_F (ReferenceServiceTest, AConfirmedCodeIsValidatedOnceWithTheUserAndAWorkingToken)
{
    const juce::String requestId ("aaaabbbbccccddddeeeeffff00001111");
    const auto code = textOf (generate (requestId), "token");

    // Asked before anyone confirms. Waiting and failing share status 400, so a polling client has
    // to read the error text to tell them apart.
    const auto pending = validated (requestId, code);
    EXPECT_EQ (pending.status, 400);
    EXPECT_EQ (textOf (pending, "error"), "authorization_pending");

    // Case, blanks and the dash do not matter when a person types the code.
    ASSERT_TRUE (service().confirmLoginCode (" " + code.toLowerCase().removeCharacters ("-").toStdString(), ServiceFixture::carol));
    EXPECT_FALSE (service().confirmLoginCode (code.toStdString(), ServiceFixture::bob)) << "confirmed once only";

    // This attempt must not use up the code either: the right request id still succeeds just
    // below.
    EXPECT_EQ (validated ("another request id", code).status, 400) << "the code belongs to its request id";

    const auto granted = validated (requestId, code);
    EXPECT_EQ (granted.status, 200);
    // The login belongs to whoever confirmed the code, here Carol; the client that asked for it
    // names no user.
    EXPECT_EQ (textOf (granted, "user", "email"), ServiceFixture::carol);
    ASSERT_TRUE (memberOf (granted, "jwt").is_string());
    EXPECT_EQ (withToken (textOf (granted, "jwt").toStdString()).get (apiUrl ("/me")).execute().status, 200);

    // The first success spends the code, so the same pair now fails, and for good: the error is no
    // longer the pending one.
    const auto again = validated (requestId, code);
    EXPECT_EQ (again.status, 400);
    EXPECT_EQ (textOf (again, "error"), "invalid_grant");
}

TEST_F (ReferenceServiceTest, AnExpiredCodeIsNeverValidated)
{
    const juce::String requestId ("expired-request");
    const auto unconfirmed = textOf (generate (requestId), "token");
    // Two codes under one request id: one expires unconfirmed, the other after it was confirmed in
    // time.
    const auto confirmedLate = textOf (generate (requestId), "token");
    ASSERT_TRUE (service().confirmLoginCode (confirmedLate.toStdString(), ServiceFixture::alice));

    // Moves the service's clock instead of waiting. Ten minutes is enough to end the default
    // lifetime.
    service().advanceClock (std::chrono::minutes (10));

    EXPECT_FALSE (service().confirmLoginCode (unconfirmed.toStdString(), ServiceFixture::alice));

    // Confirming in time does not save a code that is collected too late: both give the same
    // error.
    for (const auto& code : { unconfirmed, confirmedLate })
    {
        const auto answer = validated (requestId, code);
        EXPECT_EQ (answer.status, 400);
        EXPECT_EQ (textOf (answer, "error"), "expired_token");
    }
}

TEST_F (ReferenceServiceTest, ACodeLivesForTheConfiguredLifetime)
{
    // Set before generate, whose answer reports the lifetime as expires_in.
    service().setLoginCodeLifetime (std::chrono::seconds (60));
    const auto answer = generate ("r");
    const auto code = textOf (answer, "token").toStdString();

    EXPECT_EQ (memberOf (answer, "expires_in"), 60);
    // At 59 of 60 seconds the code still has one second left and can be confirmed.
    service().advanceClock (std::chrono::seconds (59));
    EXPECT_TRUE (service().confirmLoginCode (code, ServiceFixture::alice));
}

TEST_F (ReferenceServiceTest, ThePersonConfirmsTheCodeOnTheServicesPage)
{
    const auto code = textOf (generate ("page-request"), "token");

    const auto form = download (serviceUrl ("/confirm?code=" + code));
    EXPECT_EQ (form.status, 200);
    EXPECT_TRUE (form.contentType.startsWith ("text/html"));
    // The code from the address is already filled in, so a person who follows the link need not
    // type it.
    EXPECT_TRUE (form.bytes.toString().contains ("value=\"" + code + "\""));
    EXPECT_TRUE (form.bytes.toString().contains (ServiceFixture::bob));

    // The two failures come first on purpose of the order: neither a wrong code nor an unknown
    // user may spend the real code, which still works in the third call.
    EXPECT_EQ (confirmInBrowser ("WRONG-CODE", ServiceFixture::bob), 400);
    EXPECT_EQ (confirmInBrowser (code, "nobody@example.com"), 400);
    EXPECT_EQ (confirmInBrowser (code, ServiceFixture::bob), 200);

    EXPECT_EQ (textOf (validated ("page-request", code), "user", "email"), ServiceFixture::bob);
}

TEST_F (ReferenceServiceTest, TheDownloadPageIsHtml)
{
    const auto page = download (serviceUrl ("/plugin-download"));

    EXPECT_EQ (page.status, 200);
    EXPECT_TRUE (page.contentType.startsWith ("text/html"));
    EXPECT_TRUE (page.bytes.toString().contains ("Volsnap"));
}

//==============================================================================
TEST_F (ReferenceServiceTest, FaultsApplyPerMethodAndPathUntilCleared)
{
    // With a status alone the service writes the body itself, with "forced_status" as its error.
    Fault unavailable;
    unavailable.status = 503;
    service().setFault ("GET", "/api/v1/me", unavailable);

    Fault custom;
    custom.body = Fault::Body::custom;
    custom.customBody = R"({"projects": {"p-x": {"title": "Forced"}}})";
    // The method is given in lower case and still applies to a GET.
    service().setFault ("get", "/api/v1/projects", custom);

    auto alice = as (ServiceFixture::alice);
    EXPECT_EQ (alice.get (apiUrl ("/me")).execute().status, 503);
    EXPECT_EQ (textOf (alice.get (apiUrl ("/me")).execute(), "error"), "forced_status");
    EXPECT_EQ (parsed (alice.get (apiUrl ("/projects")).execute())["projects"]["p-x"]["title"], "Forced");
    // A fault matches the whole path, so the one on /projects leaves /projects/p-101 alone.
    EXPECT_EQ (alice.get (apiUrl ("/projects/p-101")).execute().status, 200) << "another path is untouched";

    // Lifts this one fault; the one on /projects lasts until clearFaults.
    service().clearFault ("GET", "/api/v1/me");
    EXPECT_EQ (alice.get (apiUrl ("/me")).execute().status, 200);

    service().clearFaults();
    EXPECT_TRUE (projectsOf (ServiceFixture::alice)["projects"].contains ("p-101"));
}

TEST_F (ReferenceServiceTest, AFaultReplacesTheEndpointSoNothingIsCreated)
{
    Fault failure;
    failure.status = 500;
    failure.body = Fault::Body::html;
    service().setFault ("POST", "/api/v1/tracks", failure);

    // The request itself is valid, so without the fault it would add a third track to version 501.
    const auto answer = createTrack (ServiceFixture::alice, "501", "Never");

    EXPECT_EQ (answer.status, 500);
    EXPECT_TRUE (answer.bodyAsString.startsWith ("<!DOCTYPE html>"));
    EXPECT_EQ (projectsOf (ServiceFixture::alice)["projects"]["p-101"]["versions"]["501"]["tracks"].size(), 2u);
}

TEST_F (ReferenceServiceTest, ADelayedAnswerIsStillTheNormalAnswer)
{
    Fault slow;
    // No status or body is set, so the fault only holds the answer back for 300 ms.
    slow.delayMs = 300;
    service().setFault ("GET", "/api/v1/me", slow);

    const auto answer = as (ServiceFixture::bob).get (apiUrl ("/me")).execute();

    EXPECT_EQ (answer.status, 200);
    EXPECT_EQ (textOf (answer, "user", "email"), ServiceFixture::bob);
}

// Owns its service instead of using the fixture, because it has to destroy it in the middle of a
// request.
TEST (ReferenceServiceLifetime, StopsPromptlyWhileAnAnswerIsDelayed)
{
    auto service = std::make_unique<ReferenceService>();
    Fault stuck;
    // One hour: 60 x 60 x 1000 = 3,600,000 ms.
    stuck.delayMs = 60 * 60 * 1000;
    service->setFault ("GET", "/api/v1/me", stuck);

    // Declared before the future, whose destructor waits for the thread, so the request outlives
    // the call that refers to it.
    auto request = ApiRequest().get (service->baseUrl() + "/api/v1/me");
    auto answer = std::async (std::launch::async, [&request] { return request.execute(); });

    // The request is logged before its delay begins, so once the log is filled the answer is being
    // held back and the reset below meets it there.
    while (service->requests().empty())
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // Would hang for an hour if the delay did not end with the service.
    service.reset();
    // get() waits for the client thread to end. The cut-off request must not look like a success.
    EXPECT_NE (answer.get().status, 200);
}

//==============================================================================
TEST_F (ReferenceServiceTest, TheRequestLogKeepsMethodPathHeadersAndBodyInOrder)
{
    // Issued in process, which is not a request, so the log holds just the two calls below.
    const auto token = service().issueToken (ServiceFixture::alice);
    withToken (token).get (apiUrl ("/me")).execute();
    generate ("logged");

    const auto log = service().requests();
    ASSERT_EQ (log.size(), 2u);

    EXPECT_EQ (log[0].method, "GET");
    EXPECT_EQ (log[0].path, "/api/v1/me");
    // The header was sent as "Authorization" and is found here in lower case.
    EXPECT_EQ (log[0].header ("authorization"), "Bearer " + token);
    EXPECT_TRUE (log[0].body.empty());

    EXPECT_EQ (log[1].method, "POST");
    EXPECT_EQ (log[1].path, "/qrtoken/generate");
    // The body is logged as raw text, so it is parsed before a field can be compared.
    EXPECT_EQ (json::parse (log[1].body)["request_id"], "logged");
    EXPECT_EQ (service().requestsTo ("POST", "/qrtoken/generate").size(), 1u);

    service().clearRequests();
    EXPECT_TRUE (service().requests().empty());
}

TEST_F (ReferenceServiceTest, TheCommandLineSteersTheServiceOverHttpAndSeesNoSecrets)
{
    withToken (service().issueToken (ServiceFixture::alice)).get (apiUrl ("/me")).execute();
    // Puts a login code in the log next to the bearer token above, so that both kinds of secret
    // have to be hidden. The request itself need not succeed.
    validated ("some request", "SECRET-CODE");

    const auto shown = download (serviceUrl ("/admin/requests")).bytes.toString();
    EXPECT_TRUE (shown.contains ("(redacted)"));
    EXPECT_FALSE (shown.contains ("Bearer "));
    EXPECT_FALSE (shown.contains ("SECRET-CODE"));

    ApiRequest admin;
    admin.header ("Content-Type", "application/json");
    // Does over HTTP what setFault does in process; the next line shows that it takes effect.
    EXPECT_EQ (admin.post (serviceUrl ("/admin/faults")).field ("method", "GET").field ("path", "/api/v1/me").field ("status", 502).execute().status, 200);
    EXPECT_EQ (as (ServiceFixture::alice).get (apiUrl ("/me")).execute().status, 502);
    // A fault without a path names no endpoint and is refused.
    EXPECT_EQ (admin.post (serviceUrl ("/admin/faults")).field ("method", "GET").execute().status, 400);

    EXPECT_EQ (service().requestsTo ("GET", "/admin/requests").size(), 0u) << "steering is not logged";
}
