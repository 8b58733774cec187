#include <gtest/gtest.h>

#include "helpers/KeepAliveServer.h"
#include "helpers/NginxServer.h"
#include "helpers/NoisePicture.h"
#include "helpers/SavedEnvironment.h"
#include "net/HttpClient.h"
#include "service/TestCertificateAuthority.h"
#include "sync/PictureBatchDownload.h"

#include <map>
#include <mutex>
#include <thread>

/*
    The picture download against web servers it was not written with: Debian's nginx over
    plain HTTP/1.1 and over HTTPS with HTTP/2, and a plain threaded HTTP/1.1 server with a
    listen backlog of 5. Several batches at once, as several instances bound to tracks of
    one host fetch them, and every server counts the connections it was given.
*/
namespace
{
    /** As many instances as fetch their tracks at once. */
    constexpr int batchesAtOnce = 3;
    constexpr int picturesPerTrack = 40;
    constexpr int pictureSide = 16;

    /** The listen backlog plain threaded servers are often left with. */
    constexpr int smallBacklog = 5;

    using Track = std::vector<PictureBatchDownload::Request>;

    class RealServers : public ::testing::Test
    {
    protected:
        ~RealServers() override { folder.deleteRecursively(); }

        /** Makes the pictures of every track, each file written into the served folder
            and handed to add (its path and bytes); returns the tracks with addresses made by
            addressOf (path). */
        template <typename Add, typename AddressOf>
        std::vector<Track> makeTracks (Add&& add, AddressOf&& addressOf)
        {
            juce::Random random (picturesPerTrack);
            std::vector<Track> tracks (batchesAtOnce);

            for (int t = 0; t < batchesAtOnce; ++t)
                for (int i = 0; i < picturesPerTrack; ++i)
                {
                    const auto path = "/track-" + std::to_string (t) + "/" + std::to_string (i) + ".png";
                    const auto bytes = makeNoisePng (random, pictureSide);
                    add (path, bytes);
                    sent[path] = juce::Base64::toBase64 (bytes.data(), bytes.size());
                    tracks[static_cast<size_t> (t)].push_back ({ juce::String (path), juce::String (addressOf (path)) });
                }

            return tracks;
        }

        std::vector<Track> makeFilesFor (const NginxServer* server)
        {
            const auto write = [&] (const std::string& path, const std::string& bytes) {
                const auto file = root().getChildFile (path.substr (1));
                file.getParentDirectory().createDirectory();
                file.replaceWithData (bytes.data(), bytes.size());
            };

            return makeTracks (write,
                               [&] (const std::string& path) { return server->address (path); });
        }

        /** Every track in a batch of its own, all at once; what arrived, by path, as Base64
            (an empty text for a picture that did not). */
        static std::map<std::string, juce::String> fetchAtOnce (const std::vector<Track>& tracks)
        {
            std::map<std::string, juce::String> arrived;
            std::mutex arrivedLock;
            std::vector<std::thread> instances;

            for (const auto& track : tracks)
                instances.emplace_back ([&] {
                    PictureBatchDownload batch;
                    batch.run (track, [&] (const PictureBatchDownload::Request& request, std::optional<PictureFile> picture) {
                        const std::lock_guard<std::mutex> guard (arrivedLock);
                        arrived[request.id.toStdString()] = picture.has_value() ? picture->base64 : juce::String();
                    });
                });

            for (auto& instance : instances)
                instance.join();

            return arrived;
        }

        /** Every picture arrived whole: its bytes as they were served. */
        void expectWhole (const std::map<std::string, juce::String>& arrived) const
        {
            ASSERT_EQ (arrived.size(), sent.size());

            for (const auto& [path, base64] : sent)
            {
                const auto found = arrived.find (path);
                ASSERT_NE (found, arrived.end()) << path;
                EXPECT_EQ (found->second, base64) << path;
            }
        }

        juce::File root() const { return folder.getChildFile ("files"); }
        juce::File work() const { return folder.getChildFile ("nginx"); }

        const juce::File folder = juce::File::createTempFile ("volsnap-real-servers");
        std::map<std::string, juce::String> sent;
    };
}

TEST_F (RealServers, NginxGivesEveryPictureWholeWithinTheConnectionLimitOfItsProtocol)
{
    if (NginxServer::program().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/setup installs Debian's)";

    struct Case
    {
        const char* name;
        NginxServer::Protocol protocol;
        const char* spoken;
        int mostConnections;
    };

    // HTTP/2 carries every track's pictures, of every batch, on one connection.
    const Case cases[] = {
        { "HTTP/1.1", NginxServer::Protocol::http1, "HTTP/1.1", static_cast<int> (HttpClient::connectionsPerHost) },
        { "HTTP/2 over TLS", NginxServer::Protocol::http2OverTls, "HTTP/2.0", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        root().createDirectory();
        sent.clear();

        const auto certificates = folder.getChildFile ("tls").getFullPathName().toStdString();
        const auto authority = refservice::TestCertificateAuthority::createIn (certificates);
        SavedEnvironment environment { HttpClient::extraAuthorityVariable };
        setenv (HttpClient::extraAuthorityVariable, authority.authorityCertificate.c_str(), 1);

        // Made after the authority is named, and held, so every batch shares its connections.
        const auto client = HttpClient::shared (HttpClient::Traffic::files);

        NginxServer server (root(), work(), c.protocol, { authority.serverCertificate, authority.serverKey });
        const auto tracks = makeFilesFor (&server);

        expectWhole (fetchAtOnce (tracks));

        ASSERT_TRUE (server.waitForLoggedRequests (batchesAtOnce * picturesPerTrack));
        EXPECT_EQ (server.numLoggedRequests(), batchesAtOnce * picturesPerTrack);
        EXPECT_EQ (server.protocols(), std::set<std::string> { c.spoken });
        EXPECT_GE (server.numConnections(), 1);
        EXPECT_LE (server.numConnections(), c.mostConnections);
    }
}

TEST_F (RealServers, ASmallBacklogServerGivesEveryPictureWholeOnAtMostSixConnectionsAtOnce)
{
    KeepAliveServer server (KeepAliveServer::Loopback::ipv4, smallBacklog);
    const auto client = HttpClient::shared (HttpClient::Traffic::files);

    const auto tracks = makeTracks ([&] (const std::string& path, const std::string& bytes) { server.serveFile (path, bytes); },
                                    [&] (const std::string& path) { return server.address (path); });

    expectWhole (fetchAtOnce (tracks));

    EXPECT_EQ (server.numRequests(), batchesAtOnce * picturesPerTrack);
    EXPECT_GE (server.mostConnectionsAtOnce(), 1);
    EXPECT_LE (server.mostConnectionsAtOnce(), HttpClient::connectionsPerHost);
}
