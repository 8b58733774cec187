/*
 * Runs an HTTP or HTTPS service on the loopback address, with demo users, projects, pictures and a
 * login by code. A request to an ordinary route is logged, may be answered by a switched-on fault,
 * and otherwise reaches its handler; admin routes skip the first two steps. Logging in takes three
 * steps: generate a code, confirm it for a user, and poll until the answer carries the bearer
 * token that the /api/v1 calls need. Handlers run on pool threads and share their state with the
 * public methods, which tests call from their own threads.
 */
#include "service/ReferenceService.h"

#include <netinet/tcp.h>

#include "service/AccessTokens.h"
#include "service/ConnectionDropper.h"
#include "service/DemoData.h"
#include "service/FaultSwitches.h"
#include "service/HtmlPages.h"
#include "service/ImageFiles.h"
#include "service/LatencyLink.h"
#include "service/LoginCodes.h"
#include "service/PictureFiles.h"
#include "service/ProjectCatalogue.h"
#include "service/QrCodeImage.h"
#include "service/RequestLog.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace
{
    using nlohmann::json;
    using refservice::FaultSwitches;

    constexpr const char* loopbackHost = "127.0.0.1";
    constexpr size_t connectionThreads = 64;
    constexpr const char* jsonType = "application/json";
    constexpr const char* htmlType = "text/html; charset=utf-8";
    // Used for the route and for the keys of addPictureFile, so that a request's path can be
    // looked up as it stands.
    constexpr const char* filesPrefix = "/files/";

    namespace Status
    {
        constexpr int ok = 200;
        constexpr int created = 201;
        constexpr int badRequest = 400;
        constexpr int unauthorised = 401;
        constexpr int notFound = 404;
        constexpr int unprocessable = 422;
        constexpr int serverError = 500;
        constexpr int unavailable = 503;
    }

    std::string errorBody (const std::string& code, const std::string& message)
    {
        return json { { "error", code }, { "message", message } }.dump();
    }

    void answerJson (httplib::Response& response, int status, const std::string& body)
    {
        response.status = status;
        response.set_content (body, jsonType);
    }

    void answerError (httplib::Response& response, int status, const std::string& code, const std::string& message)
    {
        answerJson (response, status, errorBody (code, message));
    }

    /** The member as text when it is a non-empty string, else nothing. */
    std::optional<std::string> textMember (const json& document, const char* name)
    {
        // Callers pass values a client sent, such as "track", which may be a text or a list
        // instead of an object.
        if (! document.is_object())
            return std::nullopt;

        const auto found = document.find (name);

        // Empty text counts as missing, so callers need one check for a member that is absent, of
        // the wrong type or empty.
        if (found == document.end() || ! found->is_string() || found->get<std::string>().empty())
            return std::nullopt;

        return found->get<std::string>();
    }

    std::string trimmed (const std::string& text)
    {
        const auto first = text.find_first_not_of (" \t\r\n");

        // Text of nothing but blanks has no first character to start from and becomes empty.
        if (first == std::string::npos)
            return {};

        // For " ab " the first kept character is at 1 and the last at 2, so 2 - 1 + 1 = 2
        // characters are taken.
        return text.substr (first, text.find_last_not_of (" \t\r\n") - first + 1);
    }

    json userJson (const ReferenceService::User& user)
    {
        return { { "id", user.id }, { "email", user.email }, { "name", user.name }, { "account_id", user.accountId } };
    }

    // Members that are left out keep harmless defaults, so a document may name just what it wants
    // to change. A member of the wrong type or an unknown body name rejects the whole fault, so a
    // test's typing mistake is reported and not silently ignored.
    std::optional<ReferenceService::Fault> faultFromJson (const json& document)
    {
        using Fault = ReferenceService::Fault;
        static const std::map<std::string, Fault::Body> bodies { { "normal", Fault::Body::normal },
                                                                 { "not_json", Fault::Body::notJson },
                                                                 { "html", Fault::Body::html },
                                                                 { "custom", Fault::Body::custom } };
        Fault fault;

        try
        {
            // A null status reads the same as none. The other members have no such exception:
            // value() falls back to its default for a missing member, but throws for one of the
            // wrong type, null included.
            if (document.contains ("status") && ! document["status"].is_null())
                fault.status = document["status"].get<int>();

            fault.delayMs = document.value ("delay_ms", 0);
            fault.dropConnection = document.value ("drop", false);
            fault.customBody = document.value ("custom_body", std::string());
            fault.customContentType = document.value ("content_type", std::string (jsonType));
            fault.location = document.value ("location", std::string());

            const auto body = bodies.find (document.value ("body", std::string ("normal")));

            if (body == bodies.end())
                return std::nullopt;

            fault.body = body->second;
        }
        catch (const json::exception&)
        {
            return std::nullopt;
        }

        return fault;
    }
}

//==============================================================================
struct ReferenceService::Implementation
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    using Handler = std::function<void (const Request&, Response&)>;

    // The order of the steps matters. The socket options must be set before binding, the port must
    // be known before the base address is built, the catalogue's demo projects need that address,
    // and the routes must be in place before the thread starts to serve them. The initialisers
    // read options, which is why that member is declared first.
    explicit Implementation (Options optionsToUse) :
        options (std::move (optionsToUse)),
        server (makeServer (options)),
        tokens (dataFile ("logins.json"))
    {
        // httplib's default (SO_REUSEPORT) would let a second service bind a port the first
        // one listens on, and the two would split the connections, logins and all. One port,
        // one service: a taken port is an error, while a port left in TIME_WAIT is reusable.
        // Connections inherit the listener's TCP_NODELAY: an answer is written as a head and a
        // body, and with Nagle's algorithm the body would wait for the client's delayed ACK
        // of the head (40 ms on Linux) on every answer but a connection's first.
        // httplib serves each connection on one pool thread for as long as it is kept alive
        // (up to 5 s idle), so its default pool of 8 would make a client's ninth connection
        // wait for another to time out. A pool larger than any test opens keeps connections
        // from queueing; threads wait idle otherwise.
        server->new_task_queue = [] { return new httplib::ThreadPool (connectionThreads); };
        // httplib calls this while it binds, so the options are in force before the port is taken.
        server->set_socket_options ([this] (socket_t socket) {
            int yes = 1;
            setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
            setsockopt (socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof (yes));
            // Kept because the listen call further down needs the raw socket.
            listeningSocket = socket;
        });

        // With a round trip of 0 there is no link and clients talk to the server directly.
        // Otherwise bytes go from the client to the link's port, and from there to the server's
        // own port.
        if (options.roundTripMs > 0)
        {
            // The link takes the public port, the server a free one behind it that only the link uses.
            link = std::make_unique<refservice::LatencyLink> (options.port, std::chrono::milliseconds (options.roundTripMs));

            // When binding fails, boundPort keeps its initial 0 and the check below reports it.
            if (const int serverPort = server->bind_to_any_port (loopbackHost); serverPort > 0)
            {
                link->start (serverPort);
                boundPort = link->port();
            }
        }
        else
        {
            // Port 0 asks the system for any free port. For a fixed port httplib answers just true
            // or false, so success is turned into the port and failure into -1, to match the other
            // case.
            boundPort = options.port == 0 ? server->bind_to_any_port (loopbackHost)
                                          : (server->bind_to_port (loopbackHost, options.port) ? options.port : -1);
        }

        // Thrown before the listening thread exists, so there is nothing to join when construction
        // is given up here.
        if (boundPort <= 0)
            throw std::runtime_error ("cannot listen on " + std::string (loopbackHost) + ":" + std::to_string (options.port));

        // httplib listens with a backlog of 5, so a client opening more connections at once
        // than that has its extra connection requests dropped, and each waits a second for
        // TCP to send it again. Listening again on the bound socket raises the backlog.
        ::listen (listeningSocket, SOMAXCONN);

        // boundPort is the port clients use, the link's where there is one, so addresses built
        // from the base go through the delay too.
        base = std::string (options.tls.has_value() ? "https" : "http") + "://" + loopbackHost + ":" + std::to_string (boundPort);
        // Made here and not among the initialisers, because the demo projects are built with the
        // base address. The call is also given pictureFiles, which must exist by then.
        catalogue = std::make_unique<refservice::ProjectCatalogue> (refservice::DemoData::projects (base, pictureFiles),
                                                                    dataFile ("tracks.json"));
        installRoutes();

        if (options.logToConsole)
            server->set_logger ([] (const Request& request, const Response& response) {
                std::printf ("%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
                std::fflush (stdout);
            });

        // listen_after_bind returns when the server stops or cannot run. The flag tells the
        // constructor about the second case, in which is_running stays false and the wait below
        // would not end.
        thread = std::thread ([this] {
            server->listen_after_bind();
            listenerEnded = true;
        });

        // stop() only takes effect once the listener runs, so a service destroyed right
        // after it was made would otherwise keep listening and never be joined.
        while (! server->is_running() && ! listenerEnded)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~Implementation()
    {
        {
            // Set under the mutex, so that a delayed request cannot find it false and then miss
            // the signal before it begins to wait.
            const std::lock_guard<std::mutex> lock (stopMutex);
            stopping = true;
        }

        // Wakes the requests held by a fault's delay. Without this the join below would last until
        // their delays had run out.
        stopSignal.notify_all();

        // The link's connections end first, so no client waits for the server's last answers in vain.
        link.reset();
        // Makes listen_after_bind return once the pool's threads are done. After the join no
        // handler runs any more, so the members they use can be destroyed.
        server->stop();

        if (thread.joinable())
            thread.join();
    }

    /** Debian builds cpp-httplib with OpenSSL, so HTTPS is its SSLServer: the same routes and
        threads as plain HTTP, the TLS handshake done by the worker that reads the request. */
    static std::unique_ptr<httplib::Server> makeServer (const Options& options)
    {
        if (! options.tls.has_value())
            return std::make_unique<httplib::Server>();

        auto server = std::make_unique<httplib::SSLServer> (options.tls->certificateFile.c_str(), options.tls->keyFile.c_str());

        // SSLServer does not throw for a bad certificate or key, it just becomes invalid. Checked
        // here, the mistake shows up with its file names and not later as a port that cannot be
        // bound.
        if (! server->is_valid())
            throw std::runtime_error ("cannot serve HTTPS with the certificate " + options.tls->certificateFile + " and the key "
                                      + options.tls->keyFile);

        return server;
    }

    // Without a data folder the name is empty, which ProjectCatalogue takes as a request to keep
    // its tracks in memory. So the file name must not be joined to an empty folder, which would
    // give a relative path in the working directory.
    std::string dataFile (const std::string& name) const
    {
        if (options.dataFolder.empty())
            return {};

        return (std::filesystem::path (options.dataFolder) / name).string();
    }

    //==============================================================================
    // Routing: every endpoint goes through the request log and the fault switches.

    void on (const std::string& method, const std::string& pattern, Handler handler)
    {
        auto wrapped = [this, handler = std::move (handler)] (const Request& request, Response& response) {
            // Logged before the fault is looked up, so a test also finds the requests that were
            // delayed, dropped or answered by a fault.
            log.add (recorded (request));

            // applyFault returns false for a fault that just delays; the request then goes on to
            // its real handler.
            if (const auto fault = faults.find (request.method, request.path))
                if (applyFault (*fault, request, response))
                    return;

            handler (request, response);
        };

        addRoute (method, pattern, std::move (wrapped));
    }

    /** Routes that tests and the command line use to steer the service: not logged, never faulty. */
    void onAdmin (const std::string& method, const std::string& pattern, Handler handler)
    {
        addRoute (method, pattern, std::move (handler));
    }

    // httplib tries the patterns of a method in the order they were added and takes the first that
    // matches the whole path. The order of the calls in installRoutes therefore decides which
    // handler gets a request.
    void addRoute (const std::string& method, const std::string& pattern, Handler handler)
    {
        if (method == "GET")
            server->Get (pattern, std::move (handler));
        else if (method == "POST")
            server->Post (pattern, std::move (handler));
        else if (method == "PUT")
            server->Put (pattern, std::move (handler));
        else if (method == "PATCH")
            server->Patch (pattern, std::move (handler));
        else if (method == "DELETE")
            server->Delete (pattern, std::move (handler));
        else
            throw std::logic_error ("no route for method " + method);
    }

    // Copies what it needs, because the request is gone once its handler has returned. A header
    // sent several times stays as several entries, which headerValues relies on.
    static RecordedRequest recorded (const Request& request)
    {
        RecordedRequest entry;
        entry.method = request.method;
        entry.path = request.path;
        // The target still has the query string, the path does not.
        entry.target = request.target;
        entry.body = request.body;

        for (const auto& [name, value] : request.headers)
        {
            // The library adds these itself; they were not sent by the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;

            entry.headers.emplace_back (name, value);
        }

        return entry;
    }

    /** True when the fault answered (or dropped) the request in place of the endpoint. */
    bool applyFault (const Fault& fault, const Request& request, Response& response)
    {
        // The parts of a fault add up in this order: wait, then drop, then replace the answer. A
        // delay of 200 ms together with a drop cuts the connection after 200 ms.
        if (fault.delayMs > 0 && ! waitUnlessStopping (std::chrono::milliseconds (fault.delayMs)))
        {
            // The destructor is waiting for this thread, so the request is answered at once and
            // the rest of the fault is skipped.
            answerError (response, Status::unavailable, "stopping", "The service is shutting down");
            return true;
        }

        if (fault.dropConnection)
        {
            // The two port numbers pick out the connection to cut. Returning true keeps the
            // endpoint from running for a client that is no longer there.
            refservice::ConnectionDropper::drop (request.local_port, request.remote_port);
            response.status = Status::serverError;
            return true;
        }

        if (! FaultSwitches::replacesAnswer (fault))
            return false;

        // A fault may change the body alone. One with an html body and no status is answered as
        // 200, which lets a test send a success with the wrong content.
        const int status = fault.status.value_or (Status::ok);
        response.status = status;

        // Sent with whatever status was chosen, so it can be used for redirects but does not make
        // one by itself.
        if (! fault.location.empty())
            response.set_header ("Location", fault.location);

        switch (fault.body)
        {
            case Fault::Body::normal:
                // Once the answer is replaced, normal stands for a well-formed JSON error, not for
                // the endpoint's usual answer.
                response.set_content (errorBody ("forced_status", "This status was switched on for tests"), jsonType);
                break;
            case Fault::Body::notJson:
                // Plain text that ends in an open brace, so a client that parses it as JSON must
                // fail.
                response.set_content ("Service temporarily unavailable {", "text/plain");
                break;
            case Fault::Body::html:
                response.set_content (refservice::HtmlPages::proxyError (status), htmlType);
                break;
            case Fault::Body::custom:
                response.set_content (fault.customBody, fault.customContentType);
                break;
        }

        return true;
    }

    /** False when the wait was cut short because the service stops. */
    bool waitUnlessStopping (std::chrono::milliseconds duration)
    {
        std::unique_lock<std::mutex> lock (stopMutex);
        // wait_for gives the predicate's last value: true when the service is stopping, false when
        // the time ran out, hence the negation. The predicate also covers wake-ups without a
        // signal and a stop that came before the wait. The mutex is free during the wait, so
        // several requests can be delayed at once.
        return ! stopSignal.wait_for (lock, duration, [this] { return stopping; });
    }

    //==============================================================================
    const User* userWithEmail (const std::string& email) const
    {
        // Letter case is ignored, so two users' addresses must differ in more than that; the first
        // match wins. The pointer leads into users, which does not change after construction, so
        // it stays valid without a lock for as long as the service lives.
        for (const auto& user : users)
            if (strcasecmp (user.email.c_str(), email.c_str()) == 0)
                return &user;

        return nullptr;
    }

    // Ids are compared exactly. Callers must expect null and treat it as a failed login, as
    // authorise and pollLoginCode do.
    const User* userWithId (const std::string& id) const
    {
        for (const auto& user : users)
            if (user.id == id)
                return &user;

        return nullptr;
    }

    /** The user of the request's bearer token, or nothing after answering 401. */
    const User* authorise (const Request& request, Response& response) const
    {
        // For "Bearer  abc" the scheme takes six characters, the next one must be a blank, and
        // what follows is trimmed to "abc". "Bearerabc" fails at the blank.
        const auto value = trimmed (request.get_header_value ("Authorization"));
        constexpr const char* scheme = "Bearer";
        const auto schemeLength = std::strlen (scheme);
        // Stays null for a missing header, another scheme, an unknown token and a token whose user
        // does not exist, so all four end in the same 401 below.
        const User* user = nullptr;

        // The scheme's name is case-insensitive (RFC 7235).
        if (value.size() > schemeLength && strncasecmp (value.c_str(), scheme, schemeLength) == 0 && value[schemeLength] == ' ')
            if (const auto userId = tokens.userOf (trimmed (value.substr (schemeLength))))
                user = userWithId (*userId);

        if (user == nullptr)
        {
            // HTTP asks for this header with every 401, to tell the client which scheme to use.
            response.set_header ("WWW-Authenticate", "Bearer realm=\"volsnap\"");
            // The code is "missing_token" just for an absent or blank header; anything else that
            // fails, another scheme included, is "invalid_token".
            answerError (response,
                         Status::unauthorised,
                         value.empty() ? "missing_token" : "invalid_token",
                         "Log in again: the bearer token is missing, unknown or revoked");
        }

        return user;
    }

    // When it returns nothing, the 400 has already been written, so the caller must return without
    // touching the response.
    static std::optional<json> jsonBody (const Request& request, Response& response)
    {
        auto document = json::parse (request.body, nullptr, false);

        // With exceptions off, broken JSON comes back as a discarded value. Lists and plain values
        // are refused too, so callers can look up members straight away.
        if (document.is_discarded() || ! document.is_object())
        {
            answerError (response, Status::badRequest, "invalid_request", "The body must be a JSON object");
            return std::nullopt;
        }

        return document;
    }

    //==============================================================================
    void installRoutes()
    {
        on ("GET", "/api/v1/me", [this] (const Request& request, Response& response) {
            // authorise has already written the 401 when it returns null, so the handlers that use
            // it need no else branch.
            if (const auto* user = authorise (request, response))
                answerJson (response, Status::ok, json { { "user", userJson (*user) } }.dump());
        });

        on ("GET", "/api/v1/projects", [this] (const Request& request, Response& response) {
            // The account comes from the token's user and not from the request, so a client cannot
            // ask for another account's projects.
            if (const auto* user = authorise (request, response))
                answerJson (response, Status::ok, catalogue->projectsBody (user->accountId));
        });

        // The group takes the rest of the path, slashes included. The list route above does not
        // match these paths, since a pattern has to match the whole path.
        on ("GET", "/api/v1/projects/(.+)", [this] (const Request& request, Response& response) {
            if (const auto* user = authorise (request, response))
            {
                // The catalogue chooses the status too, because a test may have put its own answer
                // in place of the project.
                const auto answer = catalogue->projectAnswer (user->accountId, request.matches[1]);
                answerJson (response, answer.status, answer.body);
            }
        });

        on ("POST", "/api/v1/tracks", [this] (const Request& request, Response& response) { createTrack (request, response); });
        on ("POST", "/qrtoken/generate", [this] (const Request& request, Response& response) { generateLoginCode (request, response); });
        on ("POST", "/qrtoken/validated", [this] (const Request& request, Response& response) { pollLoginCode (request, response); });

        // The QR code's address leads here with the code in the query. Without one the parameter
        // reads as empty text, and the form is still shown.
        on ("GET", "/confirm", [this] (const Request& request, Response& response) {
            response.set_content (refservice::HtmlPages::confirmForm (request.get_param_value ("code"), users), htmlType);
        });

        on ("POST", "/confirm", [this] (const Request& request, Response& response) { confirmFromForm (request, response); });

        // Pictures are served without a bearer token. The lookup takes the whole path, prefix
        // included, and a picture registered with a maker is drawn during its first request.
        on ("GET", std::string (filesPrefix) + ".+", [this] (const Request& request, Response& response) {
            if (const auto file = pictureFiles.find (request.path))
                response.set_content (file->bytes, file->contentType.c_str());
            else
                answerError (response, Status::notFound, "not_found", "No such file");
        });

        on ("GET", "/plugin-download", [] (const Request&, Response& response) {
            response.set_content (refservice::HtmlPages::pluginDownload(), htmlType);
        });

        // Must come before the patterns below: they match every path, so an admin route added
        // after them would be answered with their 404.
        installAdminRoutes();

        // Everything else: logged (a test may want to see a wrong address) and answered 404.
        for (const auto* method : { "GET", "POST", "PUT", "PATCH", "DELETE" })
            on (method, ".*", [] (const Request&, Response& response) {
                answerError (response, Status::notFound, "not_found", "No such endpoint");
            });
    }

    void installAdminRoutes()
    {
        // Switches a fault on from outside the process. It goes into the same store as setFault,
        // so either way of setting one affects the same requests.
        onAdmin ("POST", "/admin/faults", [this] (const Request& request, Response& response) {
            const auto document = jsonBody (request, response);

            if (! document)
                return;

            const auto method = textMember (*document, "method");
            const auto path = textMember (*document, "path");
            const auto fault = faultFromJson (*document);

            // The three are checked together before anything is stored, so a refused request
            // leaves the faults as they were.
            if (! method || ! path || ! fault)
                return answerError (response, Status::badRequest, "invalid_request", "Give method, path and a valid fault");

            faults.set (*method, *path, *fault);
            answerJson (response, Status::ok, "{}");
        });

        onAdmin ("DELETE", "/admin/faults", [this] (const Request&, Response& response) {
            faults.clearAll();
            answerJson (response, Status::ok, "{}");
        });

        // Goes through toRedactedJson, unlike requests(), which hands the log's entries to the
        // calling test directly.
        onAdmin ("GET", "/admin/requests", [this] (const Request&, Response& response) {
            answerJson (response, Status::ok, refservice::RequestLog::toRedactedJson (log.all()));
        });

        onAdmin ("DELETE", "/admin/requests", [this] (const Request&, Response& response) {
            log.clear();
            answerJson (response, Status::ok, "{}");
        });
    }

    //==============================================================================
    void createTrack (const Request& request, Response& response)
    {
        // The checks run from the login to the body, the version's text and the title, and the
        // first that fails answers. A request with a bad token and a bad title therefore gets 401,
        // not 422.
        const auto* user = authorise (request, response);

        if (user == nullptr)
            return;

        const auto document = jsonBody (request, response);

        if (! document)
            return;

        const auto versionId = textMember (*document, "version_id");

        if (! versionId)
            return answerError (response, Status::unprocessable, "invalid_version_id", "\"version_id\" must be a non-empty string");

        // The title is nested in "track". A missing "track" and one that is no object both end up
        // as a missing title.
        const auto track = document->find ("track");
        const auto title = track != document->end() ? textMember (*track, "title") : std::nullopt;

        // textMember accepts "  ", since it is not empty, so the trimmed text is checked as well.
        // The title is also stored trimmed.
        if (! title || trimmed (*title).empty())
            return answerError (response, Status::unprocessable, "invalid_title", "\"track\".\"title\" must be a non-empty string");

        // The version is looked for within the user's own account. One that belongs to another
        // account is reported like one that does not exist.
        const auto created = catalogue->createTrack (user->accountId, *versionId, trimmed (*title));

        if (created.outcome == refservice::ProjectCatalogue::Created::Outcome::versionNotFound)
            return answerError (response, Status::notFound, "version_not_found", "No version with this id in your account");

        answerJson (response, Status::created, json { { "track", created.track } }.dump());
    }

    // First step of the login, so it needs no bearer token. The client picks the request id and
    // must send it again with the code when it polls.
    void generateLoginCode (const Request& request, Response& response)
    {
        const auto document = jsonBody (request, response);

        if (! document)
            return;

        const auto requestId = textMember (*document, "request_id");

        if (! requestId)
            return answerError (response, Status::badRequest, "invalid_request", "\"request_id\" must be a non-empty string");

        const auto code = loginCodes.generate (*requestId);
        // The base address holds the real port, so a scanned code opens the confirmation page of
        // this very instance.
        const auto confirmAddress = base + "/confirm?code=" + code;

        // The picture is PNG bytes, which JSON text cannot hold, so it is sent as Base64. The
        // plain address and the code are there for people who type instead of scanning.
        answerJson (response,
                    Status::ok,
                    json { { "token", code },
                           { "qrcode", refservice::QrCodeImage::base64 (refservice::QrCodeImage::png (confirmAddress)) },
                           { "request_id", *requestId },
                           { "verification_uri", base + "/confirm" },
                           { "verification_uri_complete", confirmAddress },
                           { "expires_in", loginCodeLifetimeSeconds() } }
                        .dump());
    }

    // Last step of the login, repeated by the client until the code has been confirmed or has
    // failed.
    void pollLoginCode (const Request& request, Response& response)
    {
        using State = refservice::LoginCodes::Poll::State;
        const auto document = jsonBody (request, response);

        if (! document)
            return;

        const auto requestId = textMember (*document, "request_id");
        const auto code = textMember (*document, "token");

        if (! requestId || ! code)
            return answerError (response, Status::badRequest, "invalid_request", "\"request_id\" and \"token\" must be strings");

        // The error codes are those of RFC 8628's device flow.
        const auto poll = loginCodes.poll (*code, *requestId);

        // Every state but granted is answered with 400, so a client has to go by the error code:
        // authorization_pending means poll again, the others mean that this code will not work.
        switch (poll.state)
        {
            case State::pending:
                return answerError (response, Status::badRequest, "authorization_pending", "The code has not been confirmed yet");
            case State::expired:
                return answerError (response, Status::badRequest, "expired_token", "The code has expired; ask for a new one");
            case State::invalid:
                return answerError (response, Status::badRequest, "invalid_grant", "Unknown or already used code");
            case State::granted:
                break;
        }

        const auto* user = userWithId (poll.userId);

        if (user == nullptr)
            return answerError (response, Status::badRequest, "invalid_grant", "The user is gone");

        // The bearer token is made here, when the granted poll is answered, and not when the user
        // confirms. This answer is how the client receives it.
        answerJson (response, Status::ok, json { { "user", userJson (*user) }, { "jwt", tokens.issue (user->id) } }.dump());
    }

    // Middle step of the login, done in a browser. The form's "user" field holds an email address,
    // and no password is asked for, since these are demo users.
    void confirmFromForm (const Request& request, Response& response)
    {
        using Confirmation = refservice::LoginCodes::Confirmation;
        const auto code = request.get_param_value ("code");
        const auto* user = userWithEmail (request.get_param_value ("user"));
        // Stays unknown when the user is not found; confirm is then not called, so a wrong choice
        // of user does not use up the code.
        auto outcome = Confirmation::unknown;

        if (user != nullptr)
            outcome = loginCodes.confirm (code, user->id);

        const bool confirmed = outcome == Confirmation::confirmed;
        std::string message;

        if (user == nullptr)
            message = "Choose one of the demo users.";
        else if (confirmed)
            message = user->name + " is logged in.";
        else if (outcome == Confirmation::expired)
            message = "This code has expired. Open the login window of the plug-in again for a new one.";
        else if (outcome == Confirmation::alreadyConfirmed)
            message = "This code has already been confirmed.";
        else
            message = "Unknown code. Check the code the plug-in shows.";

        // Anything but a fresh confirmation is a 400, a code that was confirmed before included.
        // The page is the same kind in both cases and is given the code and the users again.
        response.status = confirmed ? Status::ok : Status::badRequest;
        response.set_content (refservice::HtmlPages::confirmResult (confirmed, message, code, users), htmlType);
    }

    long long loginCodeLifetimeSeconds() const
    {
        return loginCodeLifetime.load().count();
    }

    //==============================================================================
    Options options;
    // Holds a plain server or an SSLServer. The rest of the class sees just the base type, so the
    // routes are the same for both.
    std::unique_ptr<httplib::Server> server;
    // Null when no round trip was asked for.
    std::unique_ptr<refservice::LatencyLink> link;
    std::thread thread;
    // Set by the listening thread and read by the constructor, hence atomic.
    std::atomic<bool> listenerEnded { false };
    // The port clients connect to. Zero or less means that binding failed, and the constructor
    // then throws.
    int boundPort = 0;
    // Filled in by the socket options callback during binding; no use before that.
    socket_t listeningSocket = INVALID_SOCKET;
    // Scheme, host and port without a closing slash, so what is appended has to begin with one.
    std::string base;

    // Constant, so handlers can read it and keep pointers to its elements without a lock.
    const std::vector<User> users = refservice::DemoData::users();
    refservice::PictureFiles pictureFiles;
    std::unique_ptr<refservice::ProjectCatalogue> catalogue;
    refservice::AccessTokens tokens;
    refservice::LoginCodes loginCodes;
    // The value reported as expires_in. The login codes have their own copy that decides when a
    // code expires, so setLoginCodeLifetime has to change both. Atomic because tests set it while
    // handlers read it.
    std::atomic<std::chrono::seconds> loginCodeLifetime { refservice::LoginCodes::defaultLifetime };
    refservice::FaultSwitches faults;
    refservice::RequestLog log;

    // Guards stopping and nothing else.
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
};

//==============================================================================
ReferenceService::ReferenceService (Options options) :
    implementation (std::make_unique<Implementation> (std::move (options)))
{
}

ReferenceService::ReferenceService() :
    ReferenceService (Options {})
{
}

// Defined here because deleting the implementation needs its complete type.
ReferenceService::~ReferenceService() = default;

int ReferenceService::port() const { return implementation->boundPort; }

std::string ReferenceService::baseUrl() const { return implementation->base; }

std::vector<ReferenceService::User> ReferenceService::users() { return refservice::DemoData::users(); }

// Gives a test a valid token without going through the login by code. An unknown address throws,
// so a typing mistake does not turn up later as a puzzling 401.
std::string ReferenceService::issueToken (const std::string& email)
{
    const auto* user = implementation->userWithEmail (email);

    if (user == nullptr)
        throw std::invalid_argument ("no demo user " + email);

    return implementation->tokens.issue (user->id);
}

void ReferenceService::revokeToken (const std::string& token) { implementation->tokens.revoke (token); }

// Does what the browser form does, without the request. False covers an unknown user as well as an
// unknown, expired or already confirmed code.
bool ReferenceService::confirmLoginCode (const std::string& code, const std::string& email)
{
    const auto* user = implementation->userWithEmail (email);
    return user != nullptr
           && implementation->loginCodes.confirm (code, user->id) == refservice::LoginCodes::Confirmation::confirmed;
}

// Sets both copies: the one reported to clients and the one the codes expire by. Changing just one
// would make the service announce a time it does not keep.
void ReferenceService::setLoginCodeLifetime (std::chrono::seconds lifetime)
{
    implementation->loginCodeLifetime = lifetime;
    implementation->loginCodes.setLifetime (lifetime);
}

// Moves just the login codes' clock, so a test can let a code expire without waiting. Fault delays
// and the times stored with tracks go on using real time.
void ReferenceService::advanceClock (std::chrono::seconds amount) { implementation->loginCodes.advanceClock (amount); }

// The body is sent as it is, without being parsed, so a test can also hand out broken JSON. It
// stays until it is replaced or cleared.
void ReferenceService::setProjectsDocument (const std::string& accountId, const std::string& body)
{
    implementation->catalogue->setProjectsBody (accountId, body);
}

void ReferenceService::clearProjectsDocument (const std::string& accountId)
{
    implementation->catalogue->clearProjectsBody (accountId);
}

// Holds for the id in every account. It can be replaced by another answer, but the catalogue has
// no call to take it away.
void ReferenceService::setProjectAnswer (const std::string& projectId, const std::string& body, int status)
{
    implementation->catalogue->setProjectAnswer (projectId, { status, body });
}

// Leading slashes are dropped so that the prefix joins cleanly: "//a/b.png" is stored as
// "/files/a/b.png", and the full address is returned. The path must not be empty, because the
// route wants at least one character after the prefix.
std::string ReferenceService::addPictureFile (const std::string& relativePath, std::string bytes, const std::string& contentType)
{
    auto path = relativePath;

    while (! path.empty() && path.front() == '/')
        path.erase (0, 1);

    path = filesPrefix + path;
    // Replaces whatever was registered for the path, a picture not yet drawn included.
    implementation->pictureFiles.add (path, { std::move (bytes), contentType });
    return implementation->base + path;
}

ReferenceService::DemoTrack ReferenceService::demoTrackOf (const std::string& email) const
{
    const auto* user = implementation->userWithEmail (email);

    if (user == nullptr)
        throw std::invalid_argument ("no demo user " + email);

    return refservice::DemoData::trackOf (*user);
}

std::string ReferenceService::makePng (int width, int height, unsigned int rgb)
{
    return refservice::ImageFiles::encodePng (refservice::ImageFiles::drawPattern (width, height, rgb), width, height);
}

std::string ReferenceService::makeJpeg (int width, int height, unsigned int rgb)
{
    return refservice::ImageFiles::encodeJpeg (refservice::ImageFiles::drawPattern (width, height, rgb), width, height);
}

void ReferenceService::setFault (const std::string& method, const std::string& path, const Fault& fault)
{
    implementation->faults.set (method, path, fault);
}

void ReferenceService::clearFault (const std::string& method, const std::string& path)
{
    implementation->faults.clear (method, path);
}

void ReferenceService::clearFaults() { implementation->faults.clearAll(); }

std::vector<ReferenceService::RecordedRequest> ReferenceService::requests() const { return implementation->log.all(); }

// The method is compared without regard to case, the path exactly and without its query string.
std::vector<ReferenceService::RecordedRequest> ReferenceService::requestsTo (const std::string& method,
                                                                             const std::string& path) const
{
    // Works on a copy, so filtering does not change the log.
    auto all = requests();
    all.erase (std::remove_if (all.begin(),
                               all.end(),
                               [&] (const RecordedRequest& entry) {
                                   return strcasecmp (entry.method.c_str(), method.c_str()) != 0 || entry.path != path;
                               }),
               all.end());
    return all;
}

void ReferenceService::clearRequests() { implementation->log.clear(); }

//==============================================================================
std::vector<std::string> ReferenceService::RecordedRequest::headerValues (const std::string& name) const
{
    // Header names ignore case in HTTP. The values keep the order of the recorded entries.
    std::vector<std::string> values;

    for (const auto& [headerName, value] : headers)
        if (strcasecmp (headerName.c_str(), name.c_str()) == 0)
            values.push_back (value);

    return values;
}

// The first value, or empty text when there is none. A header that was sent empty looks the same
// here; headerValues tells the two apart.
std::string ReferenceService::RecordedRequest::header (const std::string& name) const
{
    const auto values = headerValues (name);
    return values.empty() ? std::string() : values.front();
}
