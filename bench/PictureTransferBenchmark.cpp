// How fast picture files and a sync round's requests travel, on loopback and over a link
// with 50 ms round trips, plain and over HTTPS. Run by hand, in a Release build:
//
//     build/release/bench/volsnap_picture_transfer_benchmark [rounds] [--loopback]
//
// (--loopback leaves out everything behind the 50 ms link.)
//
// For each link it prints the median time of:
//   - the floor: the same files asked for one after another, each on a fresh connection,
//     with nothing decoded (curl's easy interface);
//   - JUCE's URL streams (the plug-in's former HTTP layer) with eight connections, the files
//     decoded (plain HTTP only: those streams trust no authority of our own);
//   - the plug-in's download of the files with a fresh HTTP client (its connections opened
//     in the round), the files decoded;
// for 40 small files and for a track of 400 pictures (about 5.6 MB), and one sync round
// ("/me", then "/projects") on connections already open.
// Goals: 40 small files on loopback within 3 times the floor; the 400 pictures within 1 s on
// loopback and within 3 s over the 50 ms HTTPS link; a sync round within 20 ms on loopback.
//
// Then the same files on loopback from servers the client was not written with: Debian's nginx
// over HTTP/1.1 and over HTTPS with HTTP/2, and a plain threaded HTTP/1.1 server with a listen
// backlog of 5 (the floor and the plug-in's download as above), and four batches of the 400
// pictures at once, as four instances fetch them, with the connections each server was given.
// Goals: 40 small files within 2 times the floor from each, 400 within 1 s, at most 6
// connections at once to one host (1 over HTTP/2). Last, nginx behind the 50 ms link (the
// plug-in's download only: the floor there is the round trips one after another).

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "helpers/NoisePicture.h"
#include "TransferTimings.h"
#include "helpers/KeepAliveServer.h"
#include "helpers/NginxServer.h"
#include "helpers/TemporaryHome.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"
#include "service/LatencyLink.h"
#include "service/ReferenceService.h"
#include "service/TestCertificateAuthority.h"

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    constexpr int linkRoundTripMs = 50;

    using namespace TransferTimings;

    struct PictureSet
    {
        std::string name;
        Requests requests;
        size_t totalBytes = 0;
    };

    /** Serves a file's bytes under a name; returns its address. */
    using AddFile = std::function<std::string (const std::string& name, const std::string& bytes)>;

    PictureSet addPictures (const AddFile& add, const std::string& name, int count, int side)
    {
        juce::Random random (count);
        PictureSet set { name, {}, 0 };

        for (int i = 0; i < count; ++i)
        {
            const auto id = name + "-" + std::to_string (i);
            const auto png = makeNoisePng (random, side);
            set.totalBytes += png.size();
            set.requests.push_back ({ id, add (id + ".png", png) });
        }

        return set;
    }

    /** The 40 small files and the track of 400. */
    std::vector<PictureSet> addBothSets (const AddFile& add) { return { addPictures (add, "small", 40, 24), addPictures (add, "track", 400, 68) }; }

    /** The instances fetching the track at once in the last measurement. */
    constexpr int instancesAtOnce = 4;

    bool fetchInBatchesAtOnce (const Requests& requests)
    {
        std::atomic<int> complete { 0 };
        std::vector<std::thread> instances;

        for (int i = 0; i < instancesAtOnce; ++i)
            instances.emplace_back ([&] { complete += fetchWithPluginClient (requests) ? 1 : 0; });

        for (auto& instance : instances)
            instance.join();

        return complete == instancesAtOnce;
    }

    /** A server on loopback other than the reference service, and how it counts connections. */
    struct OtherServer
    {
        std::string name;
        AddFile add;
        std::string authorityFile;

        /** Forgets what it counted so far. */
        std::function<void()> restartCount;

        /** What it counted since: a line for the report. */
        std::function<std::string()> connections;
    };

    void measure (const OtherServer& server, int rounds)
    {
        std::cout << server.name << "\n";
        const auto sets = addBothSets (server.add);

        for (const auto& set : sets)
        {
            std::cout << "  " << set.requests.size() << " files, " << set.totalBytes / 1024 << " KB in all\n";
            const auto floorMs = medianOf (rounds, set.requests, [&] (const Requests& r) { return fetchOneByOne (r, server.authorityFile); });
            report ("floor (one by one, fresh conn.)", floorMs);
            server.restartCount();
            report ("plug-in client", medianOf (rounds, set.requests, fetchWithPluginClient), floorMs);
            std::cout << "      " << server.connections() << "\n";
        }

        server.restartCount();
        report (std::to_string (instancesAtOnce) + " instances at once, 400 each", medianOf (rounds, sets.back().requests, fetchInBatchesAtOnce));
        std::cout << "      " << server.connections() << "; " << rounds << " rounds\n";
    }

    /** nginx behind the reference service's latency relay, HTTP/1.1 and HTTP/2 over TLS. */
    void measureNginxOverTheLink (const refservice::TestCertificateAuthority::Files& authority, const juce::File& folder, int rounds)
    {
        for (const auto protocol : { NginxServer::Protocol::http1, NginxServer::Protocol::http2OverTls })
        {
            const auto root = folder.getChildFile ("files");
            root.deleteRecursively();
            root.createDirectory();
            NginxServer nginx (root, folder.getChildFile ("nginx"), protocol, { authority.serverCertificate, authority.serverKey });
            refservice::LatencyLink link (0, std::chrono::milliseconds (linkRoundTripMs));
            link.start (nginx.listeningPort());

            const bool http2 = protocol == NginxServer::Protocol::http2OverTls;
            std::cout << (http2 ? "nginx, 50 ms link, HTTPS with HTTP/2\n" : "nginx, 50 ms link, plain HTTP/1.1\n");

            for (const auto& set : addBothSets ([&] (const std::string&name, const std::string&bytes) {
                     root.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
                     return nginx.address ("/" + name, link.port());
                 }))
            {
                nginx.forgetLoggedRequests();
                report ("plug-in client, " + std::to_string (set.requests.size()) + " files", medianOf (rounds, set.requests, fetchWithPluginClient));
                std::cout << "      " << nginx.numConnections() << " connections for " << nginx.numLoggedRequests() << " requests, in " << rounds
                          << " rounds (a fresh client each)\n";
            }
        }
    }

    /** The other servers, one after another, each started afresh. */
    void measureOtherServers (const refservice::TestCertificateAuthority::Files& authority, const juce::File& folder, int rounds, bool loopbackOnly)
    {
        setenv (HttpClient::extraAuthorityVariable, authority.authorityCertificate.c_str(), 1);

        if (NginxServer::program().empty())
            std::cout << "nginx is not installed (scripts/setup installs it): its figures are left out\n";

        for (const auto protocol : { NginxServer::Protocol::http1, NginxServer::Protocol::http2OverTls })
        {
            if (NginxServer::program().empty())
                break;

            const auto root = folder.getChildFile ("files");
            root.deleteRecursively();
            root.createDirectory();
            NginxServer nginx (root, folder.getChildFile ("nginx"), protocol, { authority.serverCertificate, authority.serverKey });
            const bool http2 = protocol == NginxServer::Protocol::http2OverTls;

            measure ({ http2 ? "nginx, loopback, HTTPS with HTTP/2" : "nginx, loopback, plain HTTP/1.1",
                       [&] (const std::string& name, const std::string& bytes) {
                           root.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
                           return nginx.address ("/" + name);
                       },
                       http2 ? authority.authorityCertificate : std::string(),
                       [&] { nginx.forgetLoggedRequests(); },
                       [&] {
                           // Kept alive, so every connection in the log was opened in the rounds counted.
                           return std::to_string (nginx.numConnections()) + " connections for " + std::to_string (nginx.numLoggedRequests())
                                  + " requests, in all rounds (a fresh client each)";
                       } },
                     rounds);
        }

        if (! NginxServer::program().empty() && ! loopbackOnly)
            measureNginxOverTheLink (authority, folder, rounds);

        KeepAliveServer small (KeepAliveServer::Loopback::ipv4, 5);
        int acceptedBefore = 0;
        measure ({ "threaded HTTP/1.1 server, listen backlog 5, loopback",
                   [&] (const std::string& name, const std::string& bytes) {
                       small.serveFile ("/" + name, bytes);
                       return small.address ("/" + name);
                   },
                   {},
                   [&] { acceptedBefore = small.numConnections(); },
                   [&] {
                       return std::to_string (small.numConnections() - acceptedBefore) + " connections accepted in all rounds, at most "
                              + std::to_string (small.mostConnectionsAtOnce()) + " at once (the floor's included)";
                   } },
                 rounds);
    }

    struct Link
    {
        std::string name;
        bool https;
        int roundTripMs;
    };
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    const bool loopbackOnly = argc > 2 && std::string (argv[2]) == "--loopback";

    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto certificates = juce::File::createTempFile ("volsnap-bench-tls");
    const auto authority = refservice::TestCertificateAuthority::createIn (certificates.getFullPathName().toStdString());

    const Link links[] = {
        { "loopback, plain HTTP", false, 0 },
        { "loopback, HTTPS", true, 0 },
        { "50 ms link, plain HTTP", false, linkRoundTripMs },
        { "50 ms link, HTTPS", true, linkRoundTripMs },
    };

    for (const auto& link : links)
    {
        if (loopbackOnly && link.roundTripMs > 0)
            continue;

        ReferenceService::Options options;
        options.roundTripMs = link.roundTripMs;

        if (link.https)
            options.tls = ReferenceService::Options::Tls { authority.serverCertificate, authority.serverKey };

        ReferenceService service (options);
        setenv ("VOLSNAP_SERVICE_URL", service.baseUrl().c_str(), 1);
        setenv (HttpClient::extraAuthorityVariable, authority.authorityCertificate.c_str(), 1);
        const auto authorityFile = link.https ? authority.authorityCertificate : std::string();

        const auto sets = addBothSets ([&] (const std::string& name, const std::string& bytes) { return service.addPictureFile (name, bytes, "image/png"); });

        std::cout << link.name << "\n";

        for (const auto& set : sets)
        {
            std::cout << "  " << set.requests.size() << " files, " << set.totalBytes / 1024 << " KB in all\n";
            const auto floorMs = medianOf (rounds, set.requests, [&] (const Requests& r) { return fetchOneByOne (r, authorityFile); });
            report ("floor (one by one, fresh conn.)", floorMs);

            if (! link.https)
                report ("JUCE streams, " + std::to_string (formerConnections) + " connections", medianOf (rounds, set.requests, fetchWithJuceStreams), floorMs);

            report ("plug-in client", medianOf (rounds, set.requests, fetchWithPluginClient), floorMs);
        }

        const auto client = HttpClient::shared (HttpClient::Traffic::requests);
        const auto token = service.issueToken ("alice@example.com");
        auto request = ApiRequest().header ("Authorization", "Bearer " + juce::String (token));
        std::vector<double> syncRounds;

        for (int round = 0; round < rounds * 4 + 1; ++round)
            syncRounds.push_back (BenchmarkTiming::timeMs ([&] {
                const auto me = request.get (apiUrl ("/me")).execute();
                const auto projects = request.get (apiUrl ("/projects")).execute();

                if (me.status != 200 || projects.status != 200)
                    std::cerr << "    (a sync request failed)\n";
            }));

        report ("sync round, first (new conn.)", syncRounds.front());
        syncRounds.erase (syncRounds.begin());
        report ("sync round, connections open", BenchmarkTiming::median (syncRounds));
    }

    measureOtherServers (authority, certificates.getChildFile ("servers"), rounds, loopbackOnly);

    certificates.deleteRecursively();
    return 0;
}
