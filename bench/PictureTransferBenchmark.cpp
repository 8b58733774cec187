// How fast picture files and a sync round's requests travel, on loopback and over a link
// with 50 ms round trips, plain and over HTTPS. Run by hand, in a Release build:
//
//     build/release/bench/volsnap_picture_transfer_benchmark [rounds]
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

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "helpers/NoisePicture.h"
#include "TransferTimings.h"
#include "helpers/TemporaryHome.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"
#include "service/ReferenceService.h"
#include "service/TestCertificateAuthority.h"

#include <cstdlib>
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

    PictureSet addPictures (ReferenceService& service, const std::string& name, int count, int side)
    {
        juce::Random random (count);
        PictureSet set { name, {}, 0 };

        for (int i = 0; i < count; ++i)
        {
            const auto id = name + "-" + std::to_string (i);
            const auto png = makeNoisePng (random, side);
            set.totalBytes += png.size();
            set.requests.push_back ({ id, service.addPictureFile (id + ".png", png, "image/png") });
        }

        return set;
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
        ReferenceService::Options options;
        options.roundTripMs = link.roundTripMs;

        if (link.https)
            options.tls = ReferenceService::Options::Tls { authority.serverCertificate, authority.serverKey };

        ReferenceService service (options);
        setenv ("VOLSNAP_SERVICE_URL", service.baseUrl().c_str(), 1);
        setenv (HttpClient::extraAuthorityVariable, authority.authorityCertificate.c_str(), 1);
        const auto authorityFile = link.https ? authority.authorityCertificate : std::string();

        const PictureSet sets[] = { addPictures (service, "small", 40, 24), addPictures (service, "track", 400, 68) };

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

    certificates.deleteRecursively();
    return 0;
}
