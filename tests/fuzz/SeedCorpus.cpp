// Writes the seed inputs of every fuzz target, made by the plug-in's own code and by the
// reference service: real answers, real session chunks, real settings files, real pictures,
// and a few hostile ones of each kind. Usage: volsnap_fuzz_seeds <corpus folder>

#include "helpers/HostilePictures.h"
#include "helpers/StateChunk.h"
#include "helpers/TemporaryHome.h"
#include "helpers/WideDocuments.h"
#include "net/ApiRequest.h"
#include "net/InputLimits.h"
#include "net/ServiceUrls.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "service/ReferenceService.h"
#include "sync/PictureArchive.h"
#include "sync/TrackCreationRequest.h"

#include <cstdio>

namespace
{
    // Gives an empty string when times is zero or less.
    std::string repeated (const std::string& text, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    }

    // Keeps one folder for each target below the root and one file for each seed in it. A write
    // that fails does not stop the run: it is remembered, and main turns it into the exit code.
    class CorpusWriter
    {
    public:
        explicit CorpusWriter (juce::File rootFolder) :
            root (std::move (rootFolder)) {}

        // Names must differ within one target: a second write under the same name replaces the
        // first file.
        void write (const char* target, const char* name, const void* data, size_t size)
        {
            const auto folder = root.getChildFile (target);
            // The result is not looked at here; a folder that could not be made shows up as a
            // failed write below.
            folder.createDirectory();

            if (! folder.getChildFile (name).replaceWithData (data, size))
                failed = true;
        }

        // The size goes along, so zero bytes inside a seed survive, which the projects inputs
        // depend on. A bare literal converts to std::string and to juce::String equally well and
        // would be ambiguous, so callers wrap it in std::string.
        void write (const char* target, const char* name, const std::string& bytes) { write (target, name, bytes.data(), bytes.size()); }
        void write (const char* target, const char* name, const juce::MemoryBlock& bytes) { write (target, name, bytes.getData(), bytes.getSize()); }
        void write (const char* target, const char* name, const juce::String& text) { write (target, name, text.toStdString()); }

        // Once set it stays set, however many later writes succeed.
        bool failed = false;

    private:
        juce::File root;
    };

    // Neither the status nor the result is checked: the body of an error answer becomes a seed
    // like any other.
    juce::String bodyOf (ApiRequest request) { return request.execute().bodyAsString; }

    // One array level more than the limit allows: with a limit of 2 this would be "[[[]]]".
    // Callers that put it inside an object add one more level.
    std::string deepJson() { return repeated ("[", InputLimits::maximumNesting + 1) + repeated ("]", InputLimits::maximumNesting + 1); }

    // Whole answers as the server writes them, for the HTTP layer: the real "/me" body in a
    // plain answer, then the ways a server can lie about or cut short the same answer.
    // "{self}" and "{other}" stand for the fuzz target's two servers.
    void writeHttpExchanges (CorpusWriter& corpus, const std::string& me)
    {
        // Stops before the empty line that ends a head, so that each seed can add its own length
        // or encoding header first.
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // States the body's true size in bytes and closes the head.
        auto withLength = [] (const std::string& head, const std::string& body) {
            return head + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
        };
        // One chunk of the chunked encoding: the size in hex, a line end, the bytes, a line end. A
        // part of 26 bytes starts with "1a".
        auto chunk = [] (const std::string& part) { return juce::String::toHexString (static_cast<int> (part.size())).toStdString() + "\r\n" + part + "\r\n"; };
        // Splits the body over two chunks, 5 bytes into 2 and 3, and ends with the zero chunk. The
        // body needs at least two bytes: an empty half would be written as "0" and an empty line,
        // which already ends the answer.
        auto chunked = [&ok, &chunk] (const std::string& body) {
            const auto half = body.size() / 2;
            return ok + "Transfer-Encoding: chunked\r\n\r\n" + chunk (body.substr (0, half)) + chunk (body.substr (half)) + "0\r\n\r\n";
        };

        corpus.write ("http_exchange", "ok", withLength (ok, me));
        // No length and no encoding, so only the closing of the connection marks the end of the
        // body.
        corpus.write ("http_exchange", "until-closed", ok + "Connection: close\r\n\r\n" + me);
        corpus.write ("http_exchange", "chunked", chunked (me));
        // The chunk announces ffff, that is 65535 bytes, but the connection closes after the "/me"
        // body, with no closing chunk.
        corpus.write ("http_exchange", "chunked-cut-short", ok + "Transfer-Encoding: chunked\r\n\r\nffff\r\n" + me);
        // Announces twice what is sent: a body of 100 bytes claims 200, and the connection closes
        // halfway.
        corpus.write ("http_exchange", "body-cut-short", ok + "Content-Length: " + std::to_string (me.size() * 2) + "\r\n\r\n" + me);
        // The stated length covers just the "{}"; the "/me" body after it is surplus that belongs
        // to no answer.
        corpus.write ("http_exchange", "length-shorter-than-body", ok + "Content-Length: 2\r\n\r\n{}" + me);
        // The number is 2 to the power of 64, plus 1: a 64-bit counter that wraps round would read
        // it as 1.
        corpus.write ("http_exchange", "length-beyond-any-answer", ok + "Content-Length: 18446744073709551617\r\n\r\n" + me);
        // The Location comes after another header: JUCE's curl layer drops an answer's first
        // header line (it clears its buffer at the status line, then skips the first line as
        // the status line), so a Location that came first would never be followed.
        corpus.write ("http_exchange", "redirect-to-itself", std::string ("HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: /api/v1/me\r\n\r\n"));
        corpus.write ("http_exchange", "redirect-to-its-own-address",
                      std::string ("HTTP/1.1 307 Temporary Redirect\r\nContent-Length: 0\r\nLocation: http://{self}/api/v1/me\r\n\r\n"));
        corpus.write ("http_exchange", "redirect-to-another-origin",
                      std::string ("HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: http://{other}/api/v1/me\r\n\r\n"));
        // A user name that reads as the asked server's own host and port to a parser that
        // ignores user names, while curl connects to the host behind the "@".
        for (const auto& [name, location] : { std::pair<const char*, std::string> { "redirect-behind-a-user-name", "http://{self}@{other}/api/v1/me" },
                                              { "redirect-behind-a-user-name-and-password", "http://{self}:@{other}/api/v1/me" },
                                              { "redirect-behind-a-user-name-with-an-empty-port", "http://127.0.0.1:@{other}/api/v1/me" },
                                              { "redirect-behind-a-user-name-scheme-relative", "//{self}@{other}/api/v1/me" },
                                              { "redirect-behind-a-user-name-and-a-backslash", "http://{self}\\@{other}/api/v1/me" } })
            corpus.write ("http_exchange", name, "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + location + "\r\n\r\n");

        // Trailers come after the body: a Location among them is no redirect.
        corpus.write ("http_exchange", "redirect-in-a-trailer",
                      std::string ("HTTP/1.1 302 Found\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nLocation: http://{self}@{other}/api/v1/me\r\n\r\n"));
        // Here a real chunk comes before the zero chunk, so the reader has already taken in body
        // bytes when the Location turns up.
        corpus.write ("http_exchange", "redirect-in-a-trailer-after-a-body",
                      "HTTP/1.1 307 Temporary Redirect\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk (me)
                          + "0\r\nLocation: http://{other}/api/v1/me\r\n\r\n");
        // Nothing listens on this port, so following the redirect ends in a failed connection.
        corpus.write ("http_exchange", "redirect-to-a-closed-port",
                      std::string ("HTTP/1.1 301 Moved Permanently\r\nContent-Length: 0\r\nLocation: http://127.0.0.1:9/api/v1/me\r\n\r\n"));
        corpus.write ("http_exchange", "unauthorised", withLength ("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n", R"({"error": "invalid_token"})"));
        corpus.write ("http_exchange", "too-deep", withLength (ok, "{\"user\": " + deepJson() + "}"));
    }

    // Needs the service running and VOLSNAP_SERVICE_URL set to it, as main does. The steps build
    // on one another: the token needs a user, the project's address needs the demo track, and the
    // polls need the login code.
    void writeAnswers (CorpusWriter& corpus, ReferenceService& service)
    {
        const auto email = ReferenceService::users().front().email;
        const auto token = service.issueToken (email);
        // Kept const as the common start of the signed-in requests, each of which adds its own
        // address.
        const auto signedIn = ApiRequest().header ("Authorization", juce::String ("Bearer ") + token);

        corpus.write ("user_answer", "me", bodyOf (signedIn.get (apiUrl ("/me"))));
        corpus.write ("user_answer", "no-user", std::string (R"({"user": null})"));
        corpus.write ("user_answer", "too-deep", "{\"user\": " + deepJson() + "}");

        const auto track = service.demoTrackOf (email);
        const auto list = bodyOf (signedIn.get (apiUrl ("/projects")));
        const auto project = bodyOf (signedIn.get (apiUrl ("/projects/" + juce::String (track.projectId))));
        // Lays the three parts out as the projects target cuts them apart. The zero bytes are made
        // by count, because a "\0" literal would convert to an empty string. "L", "p" and "P"
        // become five bytes.
        auto projectsInput = [] (const juce::String& listBody, const std::string& id, const juce::String& projectBody) {
            return listBody.toStdString() + std::string (1, '\0') + id + std::string (1, '\0') + projectBody.toStdString();
        };

        corpus.write ("projects_answer", "demo", projectsInput (list, track.projectId, project));
        // The list is valid but empty, which gives the target a reason to merge the project's own
        // body.
        corpus.write ("projects_answer", "bound-project-missing", projectsInput (R"({"projects": {}})", track.projectId, project));
        corpus.write ("projects_answer", "too-deep", projectsInput (deepJson(), "p", deepJson()));

        // A copy takes the extra header, so signedIn is unchanged for the "/me" request further
        // down.
        const auto creating = ApiRequest (signedIn).header ("Content-Type", "application/json");
        // The list and the project were fetched before this request, so the track it asks for
        // cannot show up in their seeds.
        corpus.write ("track_creation_answer", "created", bodyOf (TrackCreationRequest::make (creating, track.versionId, "Cello")));
        corpus.write ("track_creation_answer", "track-not-an-object", std::string (R"({"track": "Cello"})"));
        corpus.write ("track_creation_answer", "not-json", std::string ("Created"));
        corpus.write ("track_creation_answer", "too-deep", "{\"track\": " + deepJson() + "}");

        writeHttpExchanges (corpus, bodyOf (signedIn.get (apiUrl ("/me"))).toStdString());

        // The same id goes into the request for the code and into the polls, which ties them
        // together.
        const auto requestId = juce::Uuid().toString();
        auto codeRequest = ApiRequest().header ("Content-Type", "application/json").post (serviceUrl ("/qrtoken/generate"));
        const auto code = codeRequest.field ("request_id", requestId).execute();
        corpus.write ("login_code_answer", "code", code.bodyAsString);
        corpus.write ("login_code_answer", "too-deep", "{\"token\": \"x\", \"qrcode\": null, \"more\": " + deepJson() + "}");

        // The polls must send the very code the service just issued. If the body did not parse,
        // codeText would be empty.
        const auto codeBody = juce::JSON::parse (code.bodyAsString);
        const auto codeText = codeBody["token"].toString();
        // Filled in once and executed twice, so the two polls differ only in what the service
        // knows by then.
        auto poll = ApiRequest().header ("Content-Type", "application/json").post (serviceUrl ("/qrtoken/validated"));
        poll.field ("request_id", requestId);
        poll.field ("token", codeText);

        // This poll has to come before the confirmation below; after it, the service would no
        // longer give the waiting answer.
        corpus.write ("login_poll_answer", "waiting", poll.execute().bodyAsString);
        service.confirmLoginCode (codeText.toStdString(), email);
        corpus.write ("login_poll_answer", "confirmed", poll.execute().bodyAsString);
        corpus.write ("login_poll_answer", "expired", std::string (R"({"error": "expired_token"})"));
    }

    // The pictures start out tiny and valid. The hostile ones are mostly such a picture whose
    // claimed size is changed, so a reader has to judge the claim before it reserves memory for
    // it.
    void writePictures (CorpusWriter& corpus)
    {
        const auto png = ReferenceService::makePng (4, 3);
        const auto jpeg = ReferenceService::makeJpeg (5, 2);

        corpus.write ("picture_bytes", "png", png);
        corpus.write ("picture_bytes", "jpeg", jpeg);
        corpus.write ("picture_bytes", "gif", HostilePictures::gif (1, 1, true));
        // 100000 by 100000 is ten thousand million pixels, about 40 GB at four bytes each.
        corpus.write ("picture_bytes", "png-claiming-too-much", HostilePictures::pngClaiming (png, 100000, 100000));
        // JPEG and GIF keep width and height in 16 bits each, so their claims cannot go beyond
        // 65535; PNG has wider fields and can claim 100000.
        corpus.write ("picture_bytes", "jpeg-claiming-too-much", HostilePictures::jpegClaiming (jpeg, 65000, 65000));
        corpus.write ("picture_bytes", "gif-claiming-too-much", HostilePictures::gif (65535, 65535));

        // Within the size of one picture, but far too short for it.
        const auto progressive = HostilePictures::progressiveJpeg (16, 16);
        // Claims 48 million pixels over the data of a picture made with 4 and 3.
        corpus.write ("picture_bytes", "jpeg-far-too-short", HostilePictures::jpegClaiming (ReferenceService::makeJpeg (4, 3), 8000, 6000));
        corpus.write ("picture_bytes", "progressive-jpeg-far-too-short", HostilePictures::jpegClaiming (progressive, 8000, 6000));
        corpus.write ("picture_bytes", "png-far-too-short", HostilePictures::pngClaiming (png, 7000, 6000));
        corpus.write ("picture_bytes", "gif-far-too-short", HostilePictures::gif (8000, 6000));
        corpus.write ("picture_bytes", "progressive-jpeg", progressive);
        // A progressive decoder may go over the picture again for each scan, so 200 more scans
        // cost far more time than their few bytes suggest.
        corpus.write ("picture_bytes", "jpeg-with-repeated-scans", HostilePictures::withLastScanRepeated (HostilePictures::progressiveJpeg (64, 64), 200));

        // The third id has letters outside ASCII. It goes through fromUTF8 because juce::String
        // expects plain ASCII from a bare char pointer.
        corpus.write ("picture_archive", "order", PictureArchive::encodeOrder (juce::StringArray { "p1", "p2", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9") }));
        corpus.write ("picture_archive", "table", PictureArchive::encodeTable ({ { "p1", "One" }, { "p2", "Two" } }));
    }

    // Takes two chunks from a real processor, one before and one after its state is filled in,
    // then adds hand-written XML in the same chunk framing.
    void writeSessionChunks (CorpusWriter& corpus)
    {
        VolsnapPluginAudioProcessor processor;
        juce::MemoryBlock chunk;

        // Must come before the properties are set, or the chunk would not be that of a fresh
        // instance.
        processor.getStateInformation (chunk);
        corpus.write ("session_chunk", "fresh", chunk);

        // A reference to the processor's own tree: what is set here is what the next
        // getStateInformation saves. The nullptr in each call means that no undo step is recorded.
        auto& state = processor.valueTreeState.state;
        const auto png = ReferenceService::makePng (4, 3);
        const auto hostile = HostilePictures::pngClaiming (png, 100000, 100000);
        auto base64 = [] (const std::string& bytes) { return juce::Base64::toBase64 (bytes.data(), bytes.size()); };

        state.setProperty (SessionProperties::selectedProjectId, "p1", nullptr);
        state.setProperty (SessionProperties::selectedVersionId, "v1", nullptr);
        state.setProperty (SessionProperties::selectedTrackId, "t1", nullptr);
        state.setProperty (SessionProperties::selectedTrackTitle, "Lead vocal", nullptr);
        state.setProperty (SessionProperties::imageIndex, 1, nullptr);
        // The order and the two tables share the ids a, b and c. All three have a picture, c's
        // being the one that claims too much, but only a and b have a description, so an id
        // without one is covered too.
        state.setProperty (SessionProperties::positions, PictureArchive::encodeOrder ({ "a", "b", "c" }), nullptr);
        state.setProperty (SessionProperties::pictures,
                           PictureArchive::encodeTable ({ { "a", base64 (png) }, { "b", base64 (ReferenceService::makeJpeg (3, 3)) }, { "c", base64 (hostile) } }),
                           nullptr);
        state.setProperty (SessionProperties::descriptions, PictureArchive::encodeTable ({ { "a", "First" }, { "b", "Second" } }), nullptr);
        processor.getStateInformation (chunk);
        corpus.write ("session_chunk", "bound-with-archive", chunk);

        // The root element counts as a level as well: with a limit of 2 this gives three levels,
        // one too many.
        corpus.write ("session_chunk", "too-deep",
                      StateChunk::fromBytes ("<savedParams>" + repeated ("<a>", InputLimits::maximumNesting) + repeated ("</a>", InputLimits::maximumNesting) + "</savedParams>"));
        // The entity's text is the entity itself, so expanding it never comes to an end unless the
        // reader stops it.
        corpus.write ("session_chunk", "entity-expanding-itself",
                      StateChunk::fromBytes ("<!DOCTYPE savedParams [<!ENTITY a \"&a;\">]><savedParams selectedTrackId=\"&a;\"/>"));
        // The largest value of a signed 32-bit integer: adding one to it would overflow.
        corpus.write ("session_chunk", "image-index-at-the-limit", StateChunk::fromBytes ("<savedParams selectedTrackId=\"t\" imageIndex=\"2147483647\"/>"));

        // "\xc0\xbc" is an overlong '<': JUCE's reader decodes it as one.
        corpus.write ("session_chunk", "overlong-processing-instruction", StateChunk::fromBytes ("<savedParams><a>x\xc0\xbc?pi?>x</a></savedParams>"));
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // "a" of the tag is one. The 1000 elements are opened and never closed.
        corpus.write ("session_chunk", "overlong-levels", StateChunk::fromBytes ("<savedParams>" + repeated ("\xc0\xbc"
                                                                                                             "a>",
                                                                                                             1000)));
        // JUCE writes a binary property as an attribute with "base64:" before its name, so both
        // attributes name the property pictures, once as text and once as binary.
        corpus.write ("session_chunk", "property-twice-as-binary",
                      StateChunk::fromBytes ("<savedParams selectedTrackId=\"t\" pictures=\"a\" base64:pictures=\"3.gAPZ\"/>"));
    }

    /** Elements, objects and arrays far wider than any real one and wider than the bounds:
        the shape whose reading once cost the square of its width. Wide enough to take a
        walk that looks every item up again far beyond the fuzzers' time-out, and the fuzzers
        can widen them further. */
    void writeWideInputs (CorpusWriter& corpus)
    {
        // A walk that finds each of 10000 items by counting from the first takes about 50 million
        // steps, against 10000 for one that just moves on.
        constexpr int width = 10000;
        // Left open on purpose: the seeds below add attributes and "/>", or ">" with children and
        // the closing tag.
        const std::string root = "<savedParams selectedTrackId=\"t\"";

        // One less than the limit, because the root already has selectedTrackId: together they
        // reach the bound without passing it.
        corpus.write ("session_chunk", "attributes-at-the-bound", StateChunk::fromBytes (root + WideDocuments::attributes (InputLimits::maximumXmlAttributesPerElement - 1) + "/>"));
        corpus.write ("session_chunk", "many-attributes", StateChunk::fromBytes (root + WideDocuments::attributes (width) + "/>"));
        // The root has no other children, so here the full number is the bound itself.
        corpus.write ("session_chunk", "children-at-the-bound", StateChunk::fromBytes (root + ">" + WideDocuments::elements (InputLimits::maximumXmlChildrenPerElement) + "</savedParams>"));
        corpus.write ("session_chunk", "many-children", StateChunk::fromBytes (root + ">" + WideDocuments::elements (width) + "</savedParams>"));

        const auto manyMembers = WideDocuments::object (width);
        const auto manyElements = WideDocuments::array (width);
        // Completes a list body to a full projects input, with the id "p" and an empty object as
        // the project's body.
        const auto terminated = [] (const std::string& listBody) { return listBody + std::string (1, '\0') + "p" + std::string (1, '\0') + "{}"; };

        // One body serves four readers: it has a user and a token beside the wide pad, and the
        // width sits in a member that none of the names they look for needs to match.
        for (const auto* target : { "user_answer", "login_code_answer", "login_poll_answer", "track_creation_answer" })
        {
            corpus.write (target, "many-members", "{\"user\": null, \"token\": \"x\", \"pad\": " + manyMembers + "}");
            corpus.write (target, "many-elements", "{\"user\": null, \"token\": \"x\", \"pad\": " + manyElements + "}");
        }

        // The list keyed by project id: a large account's is an object of many members.
        // Fewer of them, each being larger.
        std::string manyProjects = "{\"projects\": {";

        // Makes 2500 projects, p0 to p2499, with a comma before each but the first.
        for (int i = 0; i < width / 4; ++i)
            manyProjects += (i == 0 ? "\"p" : ",\"p") + std::to_string (i) + "\": {\"title\": \"P\", \"versions\": {}}";

        // The two braces close the projects object and the document. The id "p" is not among p0 to
        // p2499, so the list lacks that project.
        corpus.write ("projects_answer", "many-projects", terminated (manyProjects + "}}"));
        // Here the width lies outside the projects, so it weighs on the reading of the document
        // and not on the walk over projects.
        corpus.write ("projects_answer", "many-members", terminated ("{\"projects\": {}, \"pad\": " + manyMembers + "}"));
        corpus.write ("projects_answer", "many-elements", terminated ("{\"projects\": {}, \"pad\": " + manyElements + "}"));
    }

    // home must be the folder the processor takes for the user's home, since the real settings
    // file is read back from there.
    void writeSettingsFiles (CorpusWriter& corpus, const juce::File& home)
    {
        {
            // The processor is gone before the file is read, so whatever it still writes on its
            // way out is in the seed.
            VolsnapPluginAudioProcessor processor;
            processor.writeUserToken ("eyJhbGciOiJIUzI1NiJ9.e30.signature");
        }

        juce::MemoryBlock written;
        home.getChildFile (".Volsnap/Volsnap.ini").loadFileAsData (written);
        corpus.write ("settings_file", "logged-in", written);
        // The same shapes as in the session chunks, but as bare XML text: a settings file has no
        // chunk framing.
        corpus.write ("settings_file", "too-deep",
                      "<PROPERTIES>" + repeated ("<a>", InputLimits::maximumNesting) + repeated ("</a>", InputLimits::maximumNesting) + "</PROPERTIES>");
        corpus.write ("settings_file", "entity-expanding-itself",
                      std::string ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]><PROPERTIES><VALUE name=\"userToken\" val=\"&a;\"/></PROPERTIES>"));
        corpus.write ("settings_file", "overlong-processing-instruction",
                      std::string ("<PROPERTIES><VALUE name=\"userToken\" val=\"t\">x\xc0\xbc?pi?>x</VALUE></PROPERTIES>"));
        // Split for the same reason as in the session chunk: the "a" would become part of the hex
        // escape.
        corpus.write ("settings_file", "overlong-levels", "<PROPERTIES>" + repeated ("\xc0\xbc"
                                                                                     "a>",
                                                                                     1000));
    }
}

// Sets up JUCE, the home folder and the service before the steps that use them. Returns 2 for a
// wrong call, 1 when a seed could not be written and 0 otherwise.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "Usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    // A relative folder is taken from the current directory, an absolute one as it is.
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // Naming the object juce does not get in the way of juce::File below: before "::" C++ looks
    // only for namespaces, types and templates. It is declared first, so it outlives everything
    // that uses JUCE here.
    const juce::ScopedJuceInitialiser_GUI juce;
    // Has to exist before the first processor is made, because the settings are later read from
    // this folder.
    const TemporaryHome home;
    const auto serviceData = juce::File::createTempFile ("volsnap-seed-service");

    CorpusWriter corpus (root);

    {
        // The service lives only in this block: writeAnswers alone needs it, and it has to be gone
        // before its data folder is deleted.
        ReferenceService::Options options;
        options.dataFolder = serviceData.getFullPathName().toStdString();
        ReferenceService service (options);
        // The address is known only once the service exists, and has to be set before the first
        // request. It stays set after the block.
        setenv ("VOLSNAP_SERVICE_URL", service.baseUrl().c_str(), 1);
        writeAnswers (corpus, service);
    }

    writePictures (corpus);
    writeSessionChunks (corpus);
    writeSettingsFiles (corpus, home.path());
    writeWideInputs (corpus);
    serviceData.deleteRecursively();

    std::printf ("Seeds written to %s\n", root.getFullPathName().toRawUTF8());
    // The line above is printed even after a failed write, so a caller has to go by the exit code.
    return corpus.failed ? 1 : 0;
}
