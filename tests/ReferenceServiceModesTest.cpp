// The reference service's opt-in modes for tests and benchmarks of HTTP clients: HTTPS with a
// private authority, and connections with a round-trip time.

#include <gtest/gtest.h>

#include "helpers/ClosedLoopbackPort.h"
#include "helpers/CurlProbe.h"
#include "helpers/LoopbackSocket.h"
#include "helpers/ServiceFixture.h"
#include "helpers/ServiceProcess.h"
#include "helpers/TimedProcess.h"
#include "service/LatencyLink.h"
#include "service/TestCertificateAuthority.h"

#include <nlohmann/json.hpp>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    using nlohmann::json;
    using Mode = ServiceFixture::Mode;
    using Ending = LoopbackSocket::Ending;
    using Authority = refservice::TestCertificateAuthority;
    using std::chrono::milliseconds;

    // Fields of Mode not set here keep their defaults.
    Mode modeWith (bool https, int roundTripMs)
    {
        Mode mode;
        mode.https = https;
        mode.roundTripMs = roundTripMs;
        return mode;
    }

    const char* describe (const Mode& mode) { return mode.https ? "HTTPS" : "HTTP"; }

    /** Bytes of every value in no pattern, so no framing or buffering fault goes unseen. */
    std::string randomBytes (size_t count)
    {
        // Seeded with the length, so a given size yields the same bytes on every run and a failure
        // can be repeated. Different lengths get different seeds.
        std::mt19937 generator (static_cast<std::mt19937::result_type> (count));
        // Draws int and converts below, because the standard does not allow char as the type of
        // this distribution.
        std::uniform_int_distribution<int> byte (0, 255);
        std::string bytes (count, '\0');

        for (auto& value : bytes)
            value = static_cast<char> (byte (generator));

        return bytes;
    }

    /** A temporary folder, deleted with everything in it when it goes. */
    struct Folder
    {
        // createTempFile() picks an unused name and creates nothing, so the folder appears once a
        // test writes its certificates there.
        const juce::File file = juce::File::createTempFile ("volsnap-test-folder");
        ~Folder() { file.deleteRecursively(); }
        std::string path() const { return file.getFullPathName().toStdString(); }
    };

    using Certificate = std::unique_ptr<X509, decltype (&X509_free)>;

    Certificate readCertificate (const std::string& path)
    {
        // Stays empty when the file cannot be opened or holds no PEM certificate, so callers check
        // for null before using it.
        Certificate certificate (nullptr, &X509_free);

        if (auto* file = std::fopen (path.c_str(), "r"))
        {
            // PEM_read_X509 hands over a new object that the caller must free, which the pointer's
            // deleter does.
            certificate.reset (PEM_read_X509 (file, nullptr, nullptr, nullptr));
            std::fclose (file);
        }

        return certificate;
    }

    /** A running reference service in one of its modes, and a client of it that trusts its authority. */
    class ServiceInMode
    {
    public:
        explicit ServiceInMode (Mode mode) :
            fixture (mode)
        {
            // Plain HTTP involves no certificate, so the client's trust settings are left alone in
            // that mode.
            if (mode.https)
                client.trustOnly (authority());
        }

        ReferenceService& service() { return fixture.service(); }

        std::string authority() const { return fixture.authorityFile().getFullPathName().toStdString(); }

        std::string address (const std::string& path) { return service().baseUrl() + path; }

        // Builds the whole header line, ready to go into a request's list of headers.
        std::string bearerOf (const char* email) { return "Authorization: Bearer " + service().issueToken (email); }

        // Declared before the client and so destroyed after it: the client goes while the service
        // is still running.
        ServiceFixture fixture;
        CurlProbe client;
    };

    class ReferenceServiceHttps : public ::testing::Test
    {
    protected:
        ServiceInMode https { modeWith (true, 0) };
    };
}

//==============================================================================
TEST_F (ReferenceServiceHttps, AnswersAClientThatTrustsItsAuthorityAtBothNamesOfItsCertificate)
{
    const auto bearer = https.bearerOf (ServiceFixture::bob);

    for (const auto* host : { "127.0.0.1", "localhost" })
    {
        SCOPED_TRACE (host);
        // A new client for each name, so both rounds go through a handshake and a check of the
        // name of their own.
        CurlProbe client;
        client.trustOnly (https.authority());

        const auto answer = client.get ("https://" + std::string (host) + ":" + std::to_string (https.service().port()) + "/api/v1/me",
                                        { bearer });

        ASSERT_TRUE (answer.succeeded()) << curl_easy_strerror (answer.result);
        EXPECT_EQ (answer.status, 200);
        EXPECT_EQ (json::parse (answer.body)["user"]["email"], ServiceFixture::bob);
    }
}

TEST_F (ReferenceServiceHttps, RefusesClientsThatDoNotTrustItsAuthorityAndPlainHttp)
{
    const Folder elsewhere;
    // Made by the same code as the service's own authority, so the client is refused for whom it
    // trusts and not for the form of the certificate.
    const auto otherAuthority = Authority::createIn (elsewhere.path()).authorityCertificate;
    const auto address = "://127.0.0.1:" + std::to_string (https.service().port()) + "/api/v1/me";

    struct Distrust
    {
        const char* description;
        std::string trusted; ///< empty: the system's store
    };

    for (const auto& [description, trusted] :
         { Distrust { "trusting the system's store", {} }, Distrust { "trusting another test authority", otherAuthority } })
    {
        CurlProbe client;

        // An empty path leaves the new client with its default trust, which is the case the first
        // row describes.
        if (! trusted.empty())
            client.trustOnly (trusted);

        const auto answer = client.get ("https" + address);
        // The exact error matters: a service that was down or unreachable would also make the
        // transfer fail, but not with a failed verification.
        EXPECT_EQ (answer.result, CURLE_PEER_FAILED_VERIFICATION) << description << ": " << curl_easy_strerror (answer.result);
    }

    // This client does trust the authority, so the scheme is the one thing wrong with the request.
    const auto plain = https.client.get ("http" + address);
    EXPECT_FALSE (plain.succeeded()) << "plain HTTP got " << plain.status;

    // Checked after all three attempts, so it covers both distrusting clients and the plain one.
    EXPECT_TRUE (https.service().requests().empty()) << "no request got through";
}

TEST_F (ReferenceServiceHttps, HandsOutHttpsAddressesThatItAnswers)
{
    auto& service = https.service();
    const auto base = "https://127.0.0.1:" + std::to_string (service.port());
    EXPECT_EQ (service.baseUrl(), base);
    // Code under test finds the service and the authority through these variables, so they must
    // agree with what the fixture reports.
    EXPECT_EQ (std::string (std::getenv ("VOLSNAP_SERVICE_URL")), base);
    EXPECT_EQ (std::string (std::getenv ("VOLSNAP_EXTRA_CA_FILE")), https.authority());

    const auto track = service.demoTrackOf (ServiceFixture::alice);
    const auto projects = json::parse (https.client.get (https.address ("/api/v1/projects"), { https.bearerOf (ServiceFixture::alice) }).body);
    // Takes the first item of the demo track whatever its key. The reference points into projects,
    // which must outlive it; projects is const, so [] looks keys up without adding them and each
    // key has to exist.
    const auto& demoItem = projects["projects"][track.projectId]["versions"][track.versionId]["tracks"][track.trackId]["items"].begin().value();
    const auto login = json::parse (https.client.post (https.address ("/qrtoken/generate"), R"({"request_id": "r"})").body);

    // Three addresses that the service composes in different places: in its project data, for an
    // added picture and in a login answer. Each must use the right scheme and port.
    for (const auto& address : { demoItem["url"]["plugin"].get<std::string>(),
                                 service.addPictureFile ("a.png", ReferenceService::makePng (4, 4), "image/png"),
                                 login["verification_uri_complete"].get<std::string>() })
    {
        // rfind() with position 0 tests for a prefix. The added slash matters: without it, a base
        // ending in :4433 would also accept an address at :44330.
        EXPECT_EQ (address.rfind (base + "/", 0), 0u) << address;
        EXPECT_EQ (https.client.get (address).status, 200) << address;
    }
}

TEST_F (ReferenceServiceHttps, ResumesATlsSessionOnANewConnection)
{
    // On a kept connection the second transfer would need no handshake, so there would be nothing
    // to resume.
    https.client.closeConnectionsAfterUse();
    const auto first = https.client.get (https.address ("/plugin-download"));
    const auto second = https.client.get (https.address ("/plugin-download"));

    ASSERT_TRUE (first.succeeded() && second.succeeded());
    // Makes sure a second handshake took place before its resumption is judged.
    EXPECT_EQ (second.newConnections, 1) << "the second transfer had a connection of its own";
    EXPECT_FALSE (first.sessionResumed);
    EXPECT_TRUE (second.sessionResumed);
}

TEST (ReferenceServiceProgram, ReachesAnHttpsServiceThroughTheLinkTrustingItsFolder)
{
    const Folder certificates;
    // Started with both modes at once, so the commands below go through TLS and the delaying link
    // together.
    const ServiceProcess program (VOLSNAP_SERVICE_PROGRAM, { "--https", certificates.file.getFullPathName(), "--latency", "20" });
    ASSERT_TRUE (program.url().startsWith ("https://127.0.0.1:")) << program.output();
    EXPECT_TRUE (program.output().contains (Authority::Files::in (certificates.path()).authorityCertificate)) << "it says what to trust";

    const auto port = program.url().fromLastOccurrenceOf (":", false, false);
    // Runs the same program again as a command-line client of the running service. {"requests"}
    // becomes the program, "requests", "--port", the port and, for HTTPS, "--https" with the
    // folder. The words are taken by value, so the caller's list stays as it was.
    const auto command = [&] (juce::StringArray words, bool https) {
        words.insert (0, VOLSNAP_SERVICE_PROGRAM);
        words.addArray ({ "--port", port });

        if (https)
            words.addArray ({ "--https", certificates.file.getFullPathName() });

        return TimedProcess::run (words, 20000);
    };

    // Set by one process and observed by another client below, so the fault must have reached the
    // running service and not just been accepted by the command.
    const auto fault = command ({ "fault", "GET", "/api/v1/me", "--status", "503" }, true);
    EXPECT_TRUE (fault.succeeded()) << fault.describe ("fault");

    CurlProbe client;
    client.trustOnly (Authority::Files::in (certificates.path()).authorityCertificate);
    EXPECT_EQ (client.get (program.url().toStdString() + "/api/v1/me").status, 503) << "the fault was set";

    const auto requests = command ({ "requests" }, true);
    EXPECT_TRUE (requests.succeeded()) << requests.describe ("requests");
    EXPECT_TRUE (requests.output.contains ("/api/v1/me"));

    // The same command succeeded just above with "--https", so leaving that out is what makes it
    // fail.
    EXPECT_FALSE (command ({ "requests" }, false).succeeded()) << "plain HTTP gets no answer";
}

//==============================================================================
TEST (ReferenceServiceCertificates, NameOnlyTheLoopbackAddressAndLocalhostAndChainToTheAuthority)
{
    const Folder folder;
    const auto files = Authority::createIn (folder.path());
    const auto server = readCertificate (files.serverCertificate);
    const auto authority = readCertificate (files.authorityCertificate);
    ASSERT_NE (server.get(), nullptr);
    ASSERT_NE (authority.get(), nullptr);

    // These OpenSSL checks return 1 for a match, 0 for none and a negative number for an error.
    // Comparing with the exact value keeps an error from passing as a mismatch.
    EXPECT_EQ (X509_check_ip_asc (server.get(), "127.0.0.1", 0), 1);
    EXPECT_EQ (X509_check_host (server.get(), "localhost", 0, 0, nullptr), 1);
    // A neighbouring loopback address must fail too, so the certificate does not cover the whole
    // range.
    EXPECT_EQ (X509_check_ip_asc (server.get(), "127.0.0.2", 0), 0);
    EXPECT_EQ (X509_check_host (server.get(), "example.com", 0, 0, nullptr), 0);
    EXPECT_EQ (X509_check_ca (server.get()), 0) << "it signs nothing itself";
    // X509_check_ca returns different positive numbers for different kinds of authority, hence the
    // comparison with "at least".
    EXPECT_GE (X509_check_ca (authority.get()), 1);

    // Declared before the verification context that uses it, and therefore freed after it.
    std::unique_ptr<X509_STORE, decltype (&X509_STORE_free)> store (X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype (&X509_STORE_CTX_free)> verification (X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    // The store takes a reference of its own, so the certificate is still owned, and freed, by the
    // pointer above.
    X509_STORE_add_cert (store.get(), authority.get());
    // The null at the end stands for no intermediate certificates: the server's certificate must
    // be signed directly by the authority. The context has to be initialised before its purpose
    // can be set.
    X509_STORE_CTX_init (verification.get(), store.get(), server.get(), nullptr);
    // Also requires that the certificates may be used for a TLS server, which a valid signature
    // alone does not show.
    X509_STORE_CTX_set_purpose (verification.get(), X509_PURPOSE_SSL_SERVER);
    EXPECT_EQ (X509_verify_cert (verification.get()), 1)
        << X509_verify_cert_error_string (X509_STORE_CTX_get_error (verification.get()));
}

TEST (ReferenceServiceCertificates, AreWrittenForTheOwnerOnlyWithoutTheAuthoritysKey)
{
    const Folder folder;
    // The subfolder does not exist yet, so creating the files has to create it as well.
    const auto files = Authority::createIn (folder.path() + "/new");
    std::vector<std::string> written;

    for (const auto& entry : std::filesystem::directory_iterator (folder.path() + "/new"))
    {
        // The keyword struct is needed because a function named stat hides the type of the same
        // name.
        struct stat status
        {};
        ASSERT_EQ (::stat (entry.path().c_str(), &status), 0);
        // The mask drops the bits for the file's type and leaves the permissions: read and write
        // for the owner, nothing for others.
        EXPECT_EQ (status.st_mode & 0777, 0600u) << entry.path();
        written.push_back (entry.path().string());
    }

    // A directory is listed in no particular order, so both lists are sorted before they are
    // compared.
    std::sort (written.begin(), written.end());
    std::vector<std::string> expected { files.authorityCertificate, files.serverCertificate, files.serverKey };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (written, expected) << "nothing else, so nothing more can be signed";
}

TEST (ReferenceServiceCertificates, AFolderKeepsItsAuthorityUntilAFileIsMissing)
{
    const Folder folder;
    const auto made = Authority::reuseOrCreateIn (folder.path());
    // The content is kept, not just the path: a newly made authority would lie at the same path,
    // so only the text tells reuse from renewal.
    const auto firstAuthority = folder.file.getChildFile ("authority.pem").loadFileAsString();

    EXPECT_EQ (Authority::reuseOrCreateIn (folder.path()).authorityCertificate, made.authorityCertificate);
    EXPECT_EQ (folder.file.getChildFile ("authority.pem").loadFileAsString(), firstAuthority);

    // One missing file is enough to have the whole set made anew, the authority included. Clients
    // that trusted the former authority must then load the new file.
    std::filesystem::remove (made.serverKey);
    Authority::reuseOrCreateIn (folder.path());
    // made holds paths, so this looks at the files as they are now, including the key that was
    // removed.
    EXPECT_TRUE (made.allExist());
    EXPECT_NE (folder.file.getChildFile ("authority.pem").loadFileAsString(), firstAuthority);
}

//==============================================================================
TEST (ReferenceServiceModes, ATakenPortIsRefusedInEveryMode)
{
    // Holds the port for the whole test; each service below is told to use the same one.
    ServiceInMode first (modeWith (false, 0));
    const Folder folder;
    const auto files = Authority::createIn (folder.path());

    for (const auto& mode : { modeWith (true, 0), modeWith (false, 20), modeWith (true, 20) })
    {
        ReferenceService::Options options;
        options.port = first.service().port();
        options.roundTripMs = mode.roundTripMs;

        if (mode.https)
            options.tls = ReferenceService::Options::Tls { files.serverCertificate, files.serverKey };

        // The refusal must come out of the constructor, so a caller never gets a service that is
        // not listening where it was told to.
        EXPECT_THROW (ReferenceService second (options), std::runtime_error) << describe (mode) << " " << mode.roundTripMs;
    }
}

TEST (ReferenceServiceModes, RelayRequestsAndAnswersOfMegabytesByteForByte)
{
    // 3145728 bytes, far more than one TLS record of at most 16384, so the data crosses many
    // records and reads in both directions.
    constexpr size_t size = 3 * 1024 * 1024;
    const auto upload = randomBytes (size);
    // One byte longer, which also changes the generator's seed, so the download cannot be confused
    // with the upload.
    const auto download = randomBytes (size + 1);

    // The link alone, both together and TLS alone, so a failure points to the layer that altered
    // the bytes.
    for (const auto& mode : { modeWith (false, 20), modeWith (true, 20), modeWith (true, 0) })
    {
        SCOPED_TRACE (describe (mode) + std::string (" ") + std::to_string (mode.roundTripMs));
        ServiceInMode running (mode);

        const auto posted = running.client.post (running.address ("/upload"), upload, { "Content-Type: application/octet-stream" });
        ASSERT_TRUE (posted.succeeded()) << curl_easy_strerror (posted.result);
        ASSERT_EQ (running.service().requestsTo ("POST", "/upload").size(), 1u);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of binary data on a
        // failure.
        EXPECT_TRUE (running.service().requestsTo ("POST", "/upload").front().body == upload);

        const auto fetched = running.client.get (running.service().addPictureFile ("big.bin", download, "application/octet-stream"));
        ASSERT_TRUE (fetched.succeeded()) << curl_easy_strerror (fetched.result);
        EXPECT_EQ (fetched.status, 200);
        EXPECT_TRUE (fetched.body == download) << "got " << fetched.body.size() << " bytes";
    }
}

TEST (ReferenceServiceModes, FaultSwitchesWorkInEveryMode)
{
    for (const auto& mode : { modeWith (true, 0), modeWith (false, 20), modeWith (true, 20) })
    {
        SCOPED_TRACE (describe (mode) + std::string (" ") + std::to_string (mode.roundTripMs));
        ServiceInMode running (mode);

        ReferenceService::Fault unavailable;
        unavailable.status = 503;
        running.service().setFault ("GET", "/api/v1/me", unavailable);
        EXPECT_EQ (running.client.get (running.address ("/api/v1/me")).status, 503);

        ReferenceService::Fault dropped;
        dropped.dropConnection = true;
        // Replaces the status fault on the same path. If that one were still in force, the client
        // would get a complete 503 and count as having succeeded.
        running.service().setFault ("GET", "/api/v1/me", dropped);
        const auto answer = running.client.get (running.address ("/api/v1/me"));
        EXPECT_FALSE (answer.succeeded()) << "got " << answer.status;
        // No part of an answer may arrive before the connection is dropped.
        EXPECT_EQ (answer.body, "");
    }
}

//==============================================================================
TEST (ReferenceServiceLatency, AFreshConnectionPaysItsHandshakesAndEveryRequestARoundTrip)
{
    constexpr int roundTripMs = 100;

    struct Case
    {
        bool https;
        bool reused;
        int roundTrips; ///< at least: TCP's handshake, TLS's, and the request
    };

    // A fresh HTTP connection costs one round trip for TCP and one for the request, so 2; TLS adds
    // at least one more, so 3; a kept connection pays just for the request, so 1. At 100 ms each,
    // the minimum times are 200, 100, 300 and 100 ms.
    const Case cases[] { { false, false, 2 }, { false, true, 1 }, { true, false, 3 }, { true, true, 1 } };

    for (const auto& [https, reused, roundTrips] : cases)
    {
        SCOPED_TRACE (std::string (https ? "HTTPS" : "HTTP") + (reused ? " on a kept connection" : " on a fresh connection"));
        ServiceInMode running (modeWith (https, roundTripMs));

        if (reused)
        {
            // An unmeasured transfer that opens the connection and pays for its handshakes, so the
            // measured one can reuse it.
            ASSERT_TRUE (running.client.get (running.address ("/plugin-download")).succeeded());
        }

        const auto measured = running.client.get (running.address ("/plugin-download"));
        ASSERT_TRUE (measured.succeeded()) << curl_easy_strerror (measured.result);
        // Confirms that the case is what it claims to be; otherwise the time would be held against
        // the wrong minimum.
        ASSERT_EQ (measured.newConnections, reused ? 0 : 1);
        // Only a lower bound, because a busy machine can add any amount of time. The cast rounds
        // down, so a transfer that was slightly too quick cannot be rounded up to pass.
        EXPECT_GE (std::chrono::duration_cast<milliseconds> (measured.took).count(), roundTrips * roundTripMs);
    }
}

TEST (ReferenceServiceLatency, PassesOnTheEndOrResetOfEitherSideAfterItsBytes)
{
    struct Case
    {
        const char* description;
        bool clientEnds;
        bool reset;
    };

    const Case cases[] { { "the client closes", true, false },
                         { "the server closes", false, false },
                         { "the client resets", true, true },
                         { "the server resets", false, true } };

    for (const auto& [description, clientEnds, reset] : cases)
    {
        SCOPED_TRACE (description);
        auto server = LoopbackSocket::listen();
        // Port 0 lets the system choose a free one, which link.port() then reports.
        refservice::LatencyLink link (0, milliseconds (20));
        link.start (server.port());

        // The client connects to the link, not to the server; what the server accepts is the
        // link's own connection to it.
        auto client = LoopbackSocket::connect (link.port());
        auto accepted = server.accept();
        // References to the two ends, so the steps below serve all four cases whichever side
        // finishes.
        auto& ending = clientEnds ? client : accepted;
        auto& other = clientEnds ? accepted : client;

        // One exchange each way first, so the connection is known to work in both directions
        // before it is ended. The numbers are the lengths of the two words.
        ASSERT_TRUE (client.send ("request") && accepted.receive (7).bytes == "request");
        ASSERT_TRUE (accepted.send ("answer") && client.receive (6).bytes == "answer");

        if (reset)
        {
            ending.reset();
            // A reset must arrive as a reset: passed on as an ordinary end, it would make a broken
            // transfer look complete.
            EXPECT_EQ (other.receiveAll().ending, Ending::reset);
        }
        else
        {
            // Closed right after sending, while the link still holds the bytes back. A link that
            // passed the close on at once would cut them off.
            ASSERT_TRUE (ending.send ("last words"));
            ending.close();
            const auto received = other.receiveAll();
            EXPECT_EQ (received.bytes, "last words");
            EXPECT_EQ (received.ending, Ending::end);
        }
    }
}

TEST (ReferenceServiceLatency, ResetsAConnectionTheServerRefuses)
{
    const ClosedLoopbackPort closed;
    refservice::LatencyLink link (0, milliseconds (20));
    link.start (closed.number());

    // The link itself listens, so connecting to it succeeds; the server's refusal comes later and
    // can reach the client only as a reset.
    EXPECT_EQ (LoopbackSocket::connect (link.port()).receiveAll().ending, Ending::reset);
}

TEST (ReferenceServiceLatency, ItsEndEndsEveryConnectionWithBytesStillUnderWay)
{
    auto server = LoopbackSocket::listen();
    // 60 * 60 * 1000 is 3600000 ms, so the bytes sent below cannot fall due during the test. A
    // pointer holds the link, so it can be ended halfway through.
    auto link = std::make_unique<refservice::LatencyLink> (0, milliseconds (60 * 60 * 1000));
    link->start (server.port());

    auto client = LoopbackSocket::connect (link->port());
    auto accepted = server.accept();
    ASSERT_TRUE (client.send ("held back for an hour"));

    // Read before the link is destroyed, because the port is needed for the last check.
    const auto linkPort = link->port();
    link.reset();

    // Either an ordinary end or a reset will do here; what must not happen is that the client is
    // left on an open connection.
    EXPECT_NE (client.receiveAll().ending, Ending::stillOpen);
    const auto atServer = accepted.receiveAll();
    EXPECT_NE (atServer.ending, Ending::stillOpen);
    // Bytes still held back are discarded when the link ends, not delivered early.
    EXPECT_EQ (atServer.bytes, "") << "nothing was due";
    EXPECT_THROW (LoopbackSocket::connect (linkPort), std::runtime_error) << "it no longer listens";
}
