#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/**
    The Volsnap reference service: a small HTTP server on 127.0.0.1 that answers the
    plug-in's requests with demo data, so the plug-in can be run and tested without the
    online service.

    Tests start it in-process on a free port (see tests/helpers/ServiceFixture.h); the
    volsnap-service executable runs the same class on a fixed port. Two modes are there for
    tests and benchmarks of the plug-in's HTTP client, off unless asked for: HTTPS with a
    certificate of a private authority (Options::tls), and a round-trip time on every
    connection (Options::roundTripMs).

    Endpoints (all JSON unless said otherwise):
        GET  /api/v1/me                 the token's user                    (bearer token)
        GET  /api/v1/projects           the projects of the user's account  (bearer token)
        GET  /api/v1/projects/{id}      one project; {id} percent-encoded   (bearer token)
        POST /api/v1/tracks             creates a track, answers 201        (bearer token)
        POST /qrtoken/generate          a login code, its QR image and the request id
        POST /qrtoken/validated         "user" and "jwt" once the code is confirmed, 400 before
        GET  /confirm, POST /confirm    HTML page on which a person confirms a login code
        GET  /files/...                 picture files (no token needed)
        GET  /plugin-download           HTML page
        /admin/...                      fault switches and the request log for the command line

    A missing, malformed or unknown bearer token gets 401 with a JSON error body.

    Every public function may be called from any thread while the service runs.
*/
class ReferenceService
{
public:
    struct Options
    {
        /** 0 picks a free port. */
        int port = 0;

        /** Where created tracks and issued logins are kept across restarts; empty keeps
            everything in memory. */
        std::string dataFolder;

        /** Prints one line per request to stdout (method, path, status; never a header). */
        bool logToConsole = false;

        /** PEM files of the server's certificate and private key, as
            refservice::TestCertificateAuthority makes them. */
        struct Tls
        {
            std::string certificateFile;
            std::string keyFile;
        };

        /** With it the service speaks HTTPS only, and baseUrl() begins with "https://". */
        std::optional<Tls> tls;

        /** Above 0, every connection behaves as if it crossed a link with this round-trip
            time (see refservice::LatencyLink): opening one costs a round trip, and so does
            every request on it. */
        int roundTripMs = 0;
    };

    /** Starts listening on 127.0.0.1; throws std::runtime_error when the port cannot be
        bound, or the certificate or key cannot be used. */
    explicit ReferenceService (Options options);
    ReferenceService();

    /** Stops listening and waits for the requests in progress (a delayed answer is cut short). */
    ~ReferenceService();

    ReferenceService (const ReferenceService&) = delete;
    ReferenceService& operator= (const ReferenceService&) = delete;

    int port() const;

    /** "http://127.0.0.1:<port>" ("https://" with Options::tls), no trailing slash. */
    std::string baseUrl() const;

    //==============================================================================
    // Demo users

    struct User
    {
        std::string id, email, name, accountId;
    };

    /** The demo users: at least two accounts, and two users sharing the first account. */
    static std::vector<User> users();

    /** Issues a fresh bearer token for the demo user with that e-mail, as a confirmed
        login would. Throws std::invalid_argument for an unknown e-mail. */
    std::string issueToken (const std::string& email);

    /** Makes a token unknown again (the service then answers it with 401). */
    void revokeToken (const std::string& token);

    //==============================================================================
    // Login codes

    /** Confirms the login code shown to the user (dashes, blanks and case are ignored)
        for the demo user with that e-mail. False when the code is unknown, expired or
        already confirmed, or the e-mail unknown. */
    bool confirmLoginCode (const std::string& code, const std::string& email);

    /** How long a login code stays valid; 10 minutes unless changed. */
    void setLoginCodeLifetime (std::chrono::seconds lifetime);

    /** Moves the service's clock forward, so tests can expire login codes without waiting. */
    void advanceClock (std::chrono::seconds amount);

    //==============================================================================
    // What users see. Overrides are answered verbatim, whatever the text (it need not
    // even be JSON), to the users they apply to.

    /** The body of GET /api/v1/projects for every user of the account. */
    void setProjectsDocument (const std::string& accountId, const std::string& body);

    /** Back to the demo projects (and created tracks) of the account. */
    void clearProjectsDocument (const std::string& accountId);

    /** The answer to GET /api/v1/projects/{id} for that (decoded) project id. */
    void setProjectAnswer (const std::string& projectId, const std::string& body, int status = 200);

    /** Serves bytes under "/files/" + relativePath (no token needed); returns the
        absolute address to put into an item's "url". */
    std::string addPictureFile (const std::string& relativePath, std::string bytes, const std::string& contentType);

    /** The demo picture tracks point to; the one track every demo user can see at least. */
    struct DemoTrack
    {
        std::string projectId, versionId, trackId;
    };
    DemoTrack demoTrackOf (const std::string& email) const;

    /** A small image file of the given size and colour (0xRRGGBB), for addPictureFile. */
    static std::string makePng (int width, int height, unsigned int rgb = 0x3366cc);
    static std::string makeJpeg (int width, int height, unsigned int rgb = 0xcc6633);

    //==============================================================================
    // Faults, per method and path (the decoded path, without the query).

    struct Fault
    {
        enum class Body
        {
            normal,  ///< the endpoint's own answer, or a JSON error body when the status is forced
            notJson, ///< a text/plain body that no JSON parser accepts
            html,    ///< an HTML error page, as a proxy in front of a service would send
            custom   ///< customBody with customContentType
        };

        /** Answers with this status instead of the endpoint's own. */
        std::optional<int> status;

        /** Waits this long before answering (or dropping). */
        int delayMs = 0;

        Body body = Body::normal;
        std::string customBody;
        std::string customContentType = "application/json";

        /** Closes the connection without sending a single byte of answer. */
        bool dropConnection = false;

        /** Sent as the answer's Location header when not empty: with a 3xx status, a redirect. */
        std::string location;
    };

    /** From now on requests to that method and path get the fault. A fault with a status,
        a body other than normal, or a dropped connection replaces the endpoint entirely
        (nothing is created or confirmed); a pure delay is followed by the normal answer. */
    void setFault (const std::string& method, const std::string& path, const Fault& fault);
    void clearFault (const std::string& method, const std::string& path);
    void clearFaults();

    //==============================================================================
    // Request log: every request except /admin ones, in the order received.

    struct RecordedRequest
    {
        std::string method;
        std::string path;   ///< decoded path without the query
        std::string target; ///< the request target exactly as sent
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        /** The values of all headers with that name (compared ignoring case). */
        std::vector<std::string> headerValues (const std::string& name) const;
        bool hasHeader (const std::string& name) const { return ! headerValues (name).empty(); }

        /** The first value of that header, or empty. */
        std::string header (const std::string& name) const;
    };

    std::vector<RecordedRequest> requests() const;

    /** The logged requests to one method and path. */
    std::vector<RecordedRequest> requestsTo (const std::string& method, const std::string& path) const;

    void clearRequests();

    //==============================================================================
    struct Implementation;

private:
    std::unique_ptr<Implementation> implementation;
};
