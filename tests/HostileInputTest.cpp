#include <gtest/gtest.h>

#include "helpers/AnswerBody.h"

#include "helpers/HostilePictures.h"
#include "helpers/JucePrinters.h"
#include "helpers/KeepAliveServer.h"
#include "helpers/PictureServiceTest.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/StateChunk.h"
#include "net/ApiRequest.h"
#include "net/InputLimits.h"
#include "net/NestingCheck.h"
#include "net/RequestCancellation.h"
#include "net/ServiceUrls.h"
#include "sync/PictureArchive.h"
#include "sync/PictureFile.h"

#include <algorithm>
#include <cctype>
#include <future>

using nlohmann::json;
using Fault = ReferenceService::Fault;

namespace
{
    // The count must not be negative, as the cast to size_t would turn it into a huge reservation.
    // Zero gives an empty string. Reserving the full length first spares the very deep texts
    // repeated copying as they grow.
    std::string repeated (const std::string& text, int times)
    {
        std::string result;
        result.reserve (text.size() * static_cast<size_t> (times));

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    }

    /** Arrays nested depth deep: "[[[...]]]". */
    std::string nestedArrays (int depth) { return repeated ("[", depth) + repeated ("]", depth); }

    /** Objects nested depth deep under "a": {"a":{"a":...}}. */
    std::string nestedObjects (int depth) { return repeated ("{\"a\":", depth) + "1" + repeated ("}", depth); }

    /** XML elements nested depth deep inside the element of the given tag. */
    std::string nestedElements (const std::string& tag, int depth)
    {
        // The outer tag is a level of its own, so the text is depth + 1 levels deep: limit - 1
        // gives exactly the limit, and limit gives one beyond.
        return "<" + tag + ">" + repeated ("<a>", depth) + repeated ("</a>", depth) + "</" + tag + ">";
    }

    /** Far deeper than any thread's stack holds for a recursive reader. */
    constexpr int stackBreakingDepth = 200000;

    /** '<' in a form JUCE's readers decode but UTF-8 forbids (two bytes where one will do). */
    const std::string overlongLessThan = "\xc0\xbc";

    // The status of 200 makes the answer look like a success, so whatever follows is caused by the
    // body alone.
    Fault customBody (std::string body)
    {
        Fault fault;
        fault.status = 200;
        fault.body = Fault::Body::custom;
        fault.customBody = std::move (body);
        return fault;
    }
}

//==============================================================================
TEST (NestingCheck, CountsNestingAsTheReadersDo)
{
    struct Case
    {
        const char* name;
        std::string json;
        bool accepted;
    };

    const auto limit = InputLimits::maximumNesting;

    // The later rows catch a counter that loses its place. If the '"' inside single quotes opened
    // a string, the deep array behind it would pass as text. If the stray "]" took the count to
    // -1, the limit + 1 levels behind it would end at the limit and pass. The row with the zero
    // byte gives its length of 3, since a string built from the literal alone would stop at that
    // byte.
    for (const auto& check : { Case { "flat", R"({"a": [1, 2, {"b": "c"}]})", true },
                               Case { "arrays at the limit", nestedArrays (limit), true },
                               Case { "arrays one beyond", nestedArrays (limit + 1), false },
                               Case { "objects one beyond", nestedObjects (limit + 1), false },
                               Case { "brackets in strings count for nothing", "[\"" + repeated ("[{", 500) + "\"]", true },
                               Case { "an escaped quote does not end a string", "[\"\\\"" + repeated ("[", 500) + "\"]", true },
                               Case { "single quotes make strings for JUCE's reader", "['" + repeated ("[", 500) + "']", true },
                               Case { "a double quote inside single quotes is text", "['\"'," + nestedArrays (limit + 1) + "]", false },
                               Case { "closing with nothing open", "]" + nestedArrays (limit + 1), false },
                               Case { "the text ends at a zero byte", std::string ("[]\0", 3) + nestedArrays (limit + 1), true } })
    {
        EXPECT_EQ (NestingCheck::jsonWithin (check.json.data(), check.json.size(), limit), check.accepted) << check.name;
    }
}

TEST (NestingCheck, AcceptsOnlyXmlThatJuceReadsAsCounted)
{
    struct Case
    {
        const char* name;
        std::string xml;
        bool accepted;
    };

    const auto limit = InputLimits::maximumNesting;
    const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    // Besides depth, this check refuses forms that XML itself allows, such as a document type or a
    // processing instruction inside an element. Several refused rows hide levels where a simple
    // counter would not look: behind an unfinished entity, a stray quote or a closing tag. The
    // text cut short is accepted because its three open levels are within the limit. The elements
    // behind "<r/>" go one beyond the limit but do not count, since reading ends with the first
    // element.
    for (const auto& check :
         { Case { "what JUCE writes", prolog + "<savedParams a=\"1\" b='x &amp; &lt; &#233; &#x1F600;'>\n  <PARAM id=\"dummy\" value=\"0.0\"/>\n</savedParams>\n", true },
           Case { "comments, processing instructions, CDATA", prolog + "<?pi <a>?><!-- <a><a> --><r><!-- <a> --><![CDATA[<a><a>]]>text</r>", true },
           Case { "a processing instruction inside an element", "<r><?pi?>text</r>", false },
           Case { "elements at the limit", nestedElements ("r", limit - 1), true },
           Case { "one beyond", nestedElements ("r", limit), false },
           Case { "only the first element is read", "<r/>" + nestedElements ("r", limit), true },
           Case { "a document type", "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>", false },
           Case { "an entity of the document type", "<r x=\"&a;\"/>", false },
           Case { "an entity whose ';' lies far behind", "<r x=\"&a\">" + nestedElements ("a", limit) + ";</r>", false },
           Case { "a '<' inside an attribute", "<r x=\"<a>\"/>", false },
           Case { "a quote that opens no attribute", "<r \"" + nestedElements ("a", limit) + "\"/>", false },
           Case { "a closing tag that hides a '<'", "<r></r <a>>", false },
           Case { "text before the element", "x<r/>", false },
           Case { "a text cut short", "<r><a><a", true } })
    {
        EXPECT_EQ (NestingCheck::xmlWithin (check.xml.data(), check.xml.size(), limit), check.accepted) << check.name;
    }
}

//==============================================================================
TEST (PictureFile, DecodesEachFormatAsLargeAsAllowed)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        juce::Point<int> size;
    };

    const auto side = InputLimits::maximumPictureSide;

    // One pixel has alpha 0x80, which is 128 of 255, and the rest stay clear. With 3 x 2 pixels
    // the picture is small enough for the pixel comparison below, so a change to its alpha would
    // show.
    juce::Image translucent (juce::Image::ARGB, 3, 2, true);
    translucent.setPixelAt (1, 1, juce::Colour (0x80336699));
    juce::MemoryOutputStream translucentPng;
    juce::PNGImageFormat().writeImageToStream (translucent, translucentPng);

    for (const auto& check : { Case { "PNG", ReferenceService::makePng (4, 3), { 4, 3 } },
                               Case { "PNG with alpha", std::string (static_cast<const char*> (translucentPng.getData()), translucentPng.getDataSize()), { 3, 2 } },
                               Case { "PNG as wide as allowed", ReferenceService::makePng (side, 1), { side, 1 } },
                               Case { "JPEG", ReferenceService::makeJpeg (5, 2), { 5, 2 } },
                               Case { "GIF", HostilePictures::gif (1, 1), { 1, 1 } },
                               Case { "GIF behind a graphic control", HostilePictures::gif (1, 1, true), { 1, 1 } } })
    {
        const auto picture = PictureFile::fromBytes (HostilePictures::block (check.bytes));
        ASSERT_TRUE (picture.has_value()) << check.name;
        // The bounds start at 0, 0, so their bottom right corner is the width and height as one
        // point.
        EXPECT_EQ (picture->image.getBounds().getBottomRight(), check.size) << check.name;

        // A well-formed file gives the very pixels JUCE's own readers give.
        if (check.size.x * check.size.y < 100)
        {
            // The picture as wide as allowed does not get here, as it has far more than 100
            // pixels; for that one the size is the whole check.
            const auto juceImage = juce::ImageFileFormat::loadFrom (check.bytes.data(), check.bytes.size());

            for (int y = 0; y < check.size.y; ++y)
                for (int x = 0; x < check.size.x; ++x)
                    EXPECT_EQ (picture->image.getPixelAt (x, y), juceImage.getPixelAt (x, y)) << check.name << " " << x << "," << y;
        }
    }

    // A side may be as long as the limit, but not one more in either direction. That side x side
    // is refused although each side is allowed shows a separate bound on the area. A side of zero
    // is refused too.
    EXPECT_TRUE (InputLimits::allowsPictureSize (side, 1));
    EXPECT_FALSE (InputLimits::allowsPictureSize (side + 1, 1));
    EXPECT_FALSE (InputLimits::allowsPictureSize (1, side + 1));
    EXPECT_FALSE (InputLimits::allowsPictureSize (side, side));
    EXPECT_FALSE (InputLimits::allowsPictureSize (0, 5));
}

TEST (PictureFile, RefusesAPictureWhoseHeaderClaimsTooMuchBeforeDecodingIt)
{
    // Both are small real files. Most rows keep their contents and change what the header claims,
    // or cut the file short.
    const auto png = ReferenceService::makePng (4, 3);
    const auto jpeg = ReferenceService::makeJpeg (4, 3);

    // The checksum row claims the true size of 4 x 3, so only the checksum is off. A PNG has 8
    // bytes of signature, then 4 of length, 4 of type and 13 of header data, which puts the first
    // checksum byte at 8 + 4 + 4 + 13 = 29. The last GIF is 6 bytes of signature, 7 of screen
    // description and the closing ';', 14 in all; the length is passed because the text holds zero
    // bytes.
    for (const auto& [name, bytes] : std::initializer_list<std::pair<const char*, std::string>> {
             { "PNG", HostilePictures::pngClaiming (png, 100000, 100000) },
             { "PNG, one side too long", HostilePictures::pngClaiming (png, InputLimits::maximumPictureSide + 1, 1) },
             { "JPEG", HostilePictures::jpegClaiming (jpeg, 65000, 65000) },
             { "GIF", HostilePictures::gif (65535, 65535) },
             { "GIF behind an extension", HostilePictures::gif (65535, 65535, true) },
             { "PNG cut short", png.substr (0, png.size() - 20) },
             { "PNG with a wrong checksum", HostilePictures::pngClaiming (png, 4, 3).replace (29, 1, "\x01") },
             { "JPEG without a frame", jpeg.substr (0, 20) },
             { "GIF without an image", std::string ("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14) } })
    {
        EXPECT_FALSE (PictureFile::fromBytes (HostilePictures::block (bytes)).has_value()) << name;
        // The same bytes go in as Base64 as well, because archived pictures arrive as text and
        // have to meet the same check.
        EXPECT_FALSE (PictureFile::fromBase64 (juce::Base64::toBase64 (bytes.data(), bytes.size())).has_value()) << name;
    }
}

// The row cut after the scan header ends 14 bytes past the start of the scan marker: 2 for the
// marker and 12 for a header that lists three colour components. No picture data is left behind
// it. The position is looked up in the unchanged JPEG, so it holds only while jpegClaiming leaves
// the offsets as they are.
TEST (PictureFile, RefusesAFileFarTooShortForTheSizeItClaims)
{
    const auto png = ReferenceService::makePng (4, 3);
    const auto jpeg = ReferenceService::makeJpeg (4, 3);
    // Used twice: with a false size it must be refused, and unchanged it must be accepted, so the
    // progressive form is not itself the reason for refusal.
    const auto progressive = HostilePictures::progressiveJpeg (16, 16);

    // Each claims a size within the bounds of one picture, but holds far too few bytes for
    // it: a decoder would allocate the whole picture and fill it with nothing.
    for (const auto& [name, bytes] : std::initializer_list<std::pair<const char*, std::string>> {
             { "JPEG claiming 8000 x 6000", HostilePictures::jpegClaiming (jpeg, 8000, 6000) },
             { "JPEG claiming 8000 x 6000, cut after its scan header", HostilePictures::jpegClaiming (jpeg, 8000, 6000).substr (0, jpeg.find ("\xff\xda") + 14) },
             { "progressive JPEG claiming 8000 x 6000", HostilePictures::jpegClaiming (progressive, 8000, 6000) },
             { "PNG claiming 7000 x 6000", HostilePictures::pngClaiming (png, 7000, 6000) },
             { "GIF claiming 8000 x 6000", HostilePictures::gif (8000, 6000) } })
    {
        EXPECT_FALSE (PictureFile::fromBytes (HostilePictures::block (bytes)).has_value()) << name;
        EXPECT_FALSE (PictureFile::fromBase64 (juce::Base64::toBase64 (bytes.data(), bytes.size())).has_value()) << name;
    }

    // Real files of such sizes hold enough bytes, however plain the picture.
    for (const auto& [name, bytes] : std::initializer_list<std::pair<const char*, std::string>> {
             { "one-colour PNG of 3000 x 2000", ReferenceService::makePng (3000, 2000) },
             { "one-colour JPEG of 3000 x 2000", ReferenceService::makeJpeg (3000, 2000) },
             { "progressive JPEG", progressive } })
    {
        // This guards the other side of the rule. One-colour pictures compress about as far as
        // pictures can, so a minimum of bytes per pixel set too high would refuse these first.
        EXPECT_TRUE (PictureFile::fromBytes (HostilePictures::block (bytes)).has_value()) << name;
    }
}

// Each scan of a progressive JPEG makes the decoder go over the picture again, so the work grows
// with the scans even when the size stays small. The size bounds cannot catch that. The two checks
// place the allowed number of scans somewhere between what 20 and 200 repeats give.
TEST (PictureFile, RefusesAProgressiveJpegWithMoreScansThanAnyEncoderWrites)
{
    const auto progressive = HostilePictures::progressiveJpeg (64, 64);

    EXPECT_TRUE (PictureFile::fromBytes (HostilePictures::block (HostilePictures::withLastScanRepeated (progressive, 20))).has_value());
    EXPECT_FALSE (PictureFile::fromBytes (HostilePictures::block (HostilePictures::withLastScanRepeated (progressive, 200))).has_value());
}

//==============================================================================
class HostilePictureFiles : public PictureServiceTest
{
protected:
    // The file is served as image/png whatever its bytes are, so the declared type gives no hint
    // that something is wrong with it.
    std::string addFile (const std::string& name, std::string bytes)
    {
        return service().addPictureFile (name, std::move (bytes), "image/png");
    }
};

TEST_F (HostilePictureFiles, APictureClaimingAHugeSizeFromTheServiceIsAFailedDownload)
{
    const auto hostile = addFile ("huge.png", HostilePictures::pngClaiming (ReferenceService::makePng (4, 3), 100000, 100000));
    const auto fine = addPicture ("fine");

    // Within one picture's bounds, but a few hundred bytes for 48 megapixels.
    const auto tooShort = service().addPictureFile ("short.jpg", HostilePictures::jpegClaiming (ReferenceService::makeJpeg (4, 3), 8000, 6000), "image/jpeg");

    // The good picture stands between the two bad ones: a failure before it must not stop it, and
    // a failure after it must not drop it.
    setTrack (itemsOf ({ pictureItem ("huge", 1, hostile, "Huge"), pictureItem ("fine", 2, fine, "Fine"), pictureItem ("short", 3, tooShort, "Short") }));
    bind();
    refreshPicturesAndWait (processor);

    EXPECT_EQ (heldIds(), juce::StringArray ({ "fine" }));
    // A count of one for each bad file shows that it was fetched and then refused, and that the
    // refusal did not lead to a second download.
    EXPECT_EQ (downloadsOf (hostile), 1u);
    EXPECT_EQ (downloadsOf (tooShort), 1u);

    // The full-size file of a picture is decoded through the same check.
    setTrack (itemsOf ({ pictureItem ("fine", 1, fine, "Fine", hostile) }));
    // The item now names the huge file as its full-size picture, and the processor has to sync
    // that before it can be asked for it.
    refreshPicturesAndWait (processor);
    processor.requestFullSizePicture ("fine");
    finishBackgroundWork (processor);

    // Taken only once the background work has finished, so the results are final when they are
    // read.
    const juce::ScopedLock lock (processor.dataLock);
    EXPECT_FALSE (processor.fullSizeImageOf ("fine").has_value());
    EXPECT_TRUE (processor.downloadFailed (hostile));
}

TEST_F (HostilePictureFiles, ABodyLongerThanAPictureMayBeIsDroppedAsItArrives)
{
    // The file starts with a well-formed PNG, and the zeros behind it alone equal the limit. The
    // total is therefore beyond the limit by the length of the PNG, and the length is what this
    // row tests.
    const auto tooLong = addFile ("long.png", ReferenceService::makePng (4, 3) + std::string (static_cast<size_t> (InputLimits::maximumPluginPictureBytes), '\0'));
    const auto fine = addPicture ("fine");

    setTrack (itemsOf ({ pictureItem ("long", 1, tooLong, "Long"), pictureItem ("fine", 2, fine, "Fine") }));
    bind();
    refreshPicturesAndWait (processor);

    EXPECT_EQ (heldIds(), juce::StringArray ({ "fine" }));
}

TEST_F (HostilePictureFiles, OnlyWebAddressesAreFetched)
{
    // A real picture that could be read is put on disk. If a file address were opened, the picture
    // would load and show up among the held ids.
    const auto local = juce::File::createTempFile (".png");
    local.replaceWithData (ReferenceService::makePng (4, 3).data(), ReferenceService::makePng (4, 3).size());
    const auto fine = addPicture ("fine");

    setTrack (itemsOf ({ pictureItem ("file", 1, "file://" + local.getFullPathName().toStdString(), "File"),
                         pictureItem ("fine", 2, fine, "Fine") }));
    bind();
    refreshPicturesAndWait (processor);
    // Removed after the sync, which is the last moment it could have been read, and before the
    // checks.
    local.deleteFile();

    EXPECT_EQ (heldIds(), juce::StringArray ({ "fine" }));

    for (const auto& [address, accepted] : std::initializer_list<std::pair<const char*, bool>> {
             { "http://127.0.0.1/a.png", true }, { "HTTPS://example.com/a", true }, { "file:///etc/passwd", false }, { "ftp://example.com/a", false }, { "javascript:alert(1)", false }, { "http://", false }, { "", false } })
        EXPECT_EQ (isWebAddress (address), accepted) << address;
}

TEST_F (HostilePictureFiles, AChunkWithAHugePictureInItsArchiveRestoresTheRest)
{
    const auto good = ReferenceService::makePng (4, 3, 0x112233);
    const auto hostile = HostilePictures::pngClaiming (good, 100000, 100000);
    auto toText = [] (const std::string& bytes) { return juce::Base64::toBase64 (bytes.data(), bytes.size()); };

    bind ("unknown-track");
    auto& state = processor.valueTreeState.state;
    // The archive is written straight into the state, without any download. The huge picture comes
    // first in both the order and the table, so a restore that gave up at the first bad entry
    // would lose the good one as well.
    state.setProperty (SessionProperties::positions, PictureArchive::encodeOrder ({ "huge", "good" }), nullptr);
    state.setProperty (SessionProperties::pictures, PictureArchive::encodeTable ({ { "huge", toText (hostile) }, { "good", toText (good) } }), nullptr);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    // A second processor that gets nothing but the chunk, so what it holds has to come from
    // restoring and not from the first one's memory.
    VolsnapPluginAudioProcessor reopened;
    reopened.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    refreshPicturesAndWait (reopened);

    const juce::ScopedLock lock (reopened.dataLock);
    // Stops the test if the number is wrong. One picture that is also "good" rules out that the
    // huge one was kept in any form.
    ASSERT_EQ (reopened.pictureImages.size(), 1u);
    EXPECT_EQ (reopened.pictureImages.count ("good"), 1u);
}

//==============================================================================
class HostileSessionChunks : public ProcessorTest
{
};

TEST_F (HostileSessionChunks, AChunkBeyondTheLimitsLeavesTheSessionAsItWas)
{
    auto& processor = makeProcessor();
    auto& state = processor.valueTreeState.state;
    // Serves as a marker. Many of the chunks below carry the track id "t", so even a partly
    // applied chunk would overwrite "kept" and be noticed.
    state.setProperty (SessionProperties::selectedTrackId, "kept", nullptr);

    const std::string tag = "savedParams";
    // One byte longer than allowed and filled with zeros, with a chunk that would otherwise
    // restore copied to its start. Length is then the only thing against it.
    juce::MemoryBlock oversized (static_cast<size_t> (InputLimits::maximumSessionChunkBytes) + 1, true);
    const auto good = StateChunk::fromXml ("<savedParams selectedTrackId=\"t\"/>");
    oversized.copyFrom (good.getData(), 0, good.getSize());

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };

    // The fromBytes rows hold bytes that are not valid UTF-8. JUCE stores binary properties under
    // a "base64:" prefix, as a size, a dot and the data, so "pictures" and "base64:pictures" name
    // the same property, and a size of -93 or 2000000000 does not match the few characters behind
    // it. In the rows with "<?>" and "<!-->" the harmless <a/> is a decoy: a check that took it
    // for the first element would never look at the one that follows.
    for (const auto& check : { Case { "nested beyond any stack", StateChunk::fromXml (nestedElements (tag, stackBreakingDepth)) },
                               Case { "nested one beyond the limit", StateChunk::fromXml (nestedElements (tag, InputLimits::maximumNesting)) },
                               Case { "an entity that expands itself", StateChunk::fromXml ("<!DOCTYPE savedParams [<!ENTITY a \"&a;\">]><savedParams selectedTrackId=\"&a;\"/>") },
                               Case { "an external file", StateChunk::fromXml ("<!DOCTYPE savedParams SYSTEM \"/etc/passwd\"><savedParams selectedTrackId=\"&x;\"/>") },
                               Case { "text that is not UTF-8", StateChunk::fromBytes ("<savedParams selectedTrackId=\"\xff\xfe\"/>") },
                               Case { "an attribute twice", StateChunk::fromXml ("<savedParams selectedTrackId=\"t\" imageIndex=\"1\" imageIndex=\"2\"/>") },
                               Case { "binary data of a negative size", StateChunk::fromXml ("<savedParams selectedTrackId=\"t\" base64:pictures=\"-93.gAPZ\"/>") },
                               Case { "binary data larger than its text", StateChunk::fromXml ("<savedParams selectedTrackId=\"t\" base64:pictures=\"2000000000.gAPZ\"/>") },
                               Case { "a processing instruction that text follows", StateChunk::fromXml ("<savedParams selectedTrackId=\"t\"><a>x<?pi?>x</a></savedParams>") },
                               Case { "an overlong '<' opening a processing instruction that text follows",
                                      StateChunk::fromBytes ("<savedParams selectedTrackId=\"t\"><a>x" + overlongLessThan + "?pi?>x</a></savedParams>") },
                               Case { "overlong levels beyond any stack",
                                      StateChunk::fromBytes ("<savedParams selectedTrackId=\"t\">" + repeated (overlongLessThan + "a>", stackBreakingDepth * 10)) },
                               Case { "a surrogate half", StateChunk::fromBytes ("<savedParams selectedTrackId=\"\xed\xa0\x80\"/>") },
                               Case { "\"<?>\" hiding the element behind it", StateChunk::fromXml ("<?><a/><.?><savedParams selectedTrackId=\"t\"><a>x<?pi?>x</a></savedParams>") },
                               Case { "\"<!-->\" hiding the element behind it", StateChunk::fromXml ("<!--><a/><.--><savedParams selectedTrackId=\"t\"><a>x<?pi?>x</a></savedParams>") },
                               Case { "a property twice, once as binary", StateChunk::fromXml ("<savedParams selectedTrackId=\"t\" pictures=\"a\" base64:pictures=\"3.gAPZ\"/>") },
                               Case { "larger than any chunk we write", oversized } })
    {
        // All rows go to the same processor, so the marker also has to outlast the refused chunks
        // before this one.
        processor.setStateInformation (check.chunk.getData(), static_cast<int> (check.chunk.getSize()));
        EXPECT_EQ (SessionProperties::readText (state, SessionProperties::selectedTrackId), "kept") << check.name;
    }

    // Within the limits the same shape restores.
    const auto nested = StateChunk::fromXml ("<savedParams selectedTrackId=\"t\">" + nestedElements ("a", InputLimits::maximumNesting - 2) + "</savedParams>");
    // This is exactly at the limit: savedParams is one level, the outer "a" another, and
    // maximumNesting - 2 more lie inside.
    processor.setStateInformation (nested.getData(), static_cast<int> (nested.getSize()));
    EXPECT_EQ (SessionProperties::readText (state, SessionProperties::selectedTrackId), "t");
}

//==============================================================================
class HostileAnswers : public ProcessorTest
{
protected:
    /** The processor's published view after one user sync and one projects sync in which the
        path answered with the fault. */
    json publishedAfter (const std::string& path, const Fault& fault)
    {
        // Alone and logged out at first: instances logged in as the same user share a recent
        // answer, and an instance opened with a stored login starts syncs of its own.
        if (! processors.empty())
            processors.back()->writeUserToken ({});

        // The previous instance is destroyed before the new one is made, so the answer under test
        // is published by a processor that starts afresh.
        processors.clear();
        auto& processor = makeProcessor();
        logIn (processor, ServiceFixture::alice);
        // Set only after the login, so that the login itself meets no fault, and before the timer
        // callback that starts the syncs.
        service().setFault ("GET", path, fault);
        processor.timerCallback();
        finishSyncs (processor);
        // The fault would otherwise still answer the next call, which may be testing the other
        // path.
        service().clearFaults();

        const juce::ScopedLock lock (processor.dataLock);
        return { { "status", processor.sessionStatus }, { "user", processor.userData }, { "projects", processor.projectsData() } };
    }
};

TEST_F (HostileAnswers, AnAnswerBeyondTheLimitsCountsAsABodyThatIsNotJson)
{
    Fault notJson;
    notJson.status = 200;
    notJson.body = Fault::Body::notJson;

    // Well-formed JSON with a user field, padded past the limit, so the length is the one reason
    // to refuse it.
    const auto tooLong = "{\"user\": null, \"pad\": \"" + std::string (static_cast<size_t> (InputLimits::maximumAnswerBytes), 'x') + "\"}";

    for (const auto* path : { "/api/v1/me", "/api/v1/projects" })
    {
        // The expected result is measured and not written out: whatever the processor publishes
        // for a body that is not JSON must also be what it publishes for these. It is taken once
        // for each path, since the two paths feed different parts of the view.
        const auto expected = publishedAfter (path, notJson);

        // In the second row the outer object adds one level to the maximumNesting inside it. The
        // last row ends with the first byte of a UTF-8 sequence whose other bytes never come.
        for (const auto& [name, body] : std::initializer_list<std::pair<const char*, std::string>> {
                 { "arrays beyond any stack", nestedArrays (stackBreakingDepth) },
                 { "objects one beyond the limit", "{\"user\": " + nestedObjects (InputLimits::maximumNesting) + "}" },
                 { "longer than any answer", tooLong },
                 { "a UTF-8 sequence cut off at the end", std::string ("{\"user\": null, \"x\": \"\xed") } })
        {
            EXPECT_EQ (publishedAfter (path, customBody (body)), expected) << path << ": " << name;
        }
    }
}

TEST_F (HostileAnswers, AnAnswerBeyondTheLimitsReachesNoReader)
{
    service().setFault ("GET", "/api/v1/me", customBody (nestedArrays (stackBreakingDepth)));
    auto answer = ApiRequest().get (apiUrl ("/me")).execute();

    EXPECT_EQ (answer.status, 200);
    EXPECT_TRUE (answer.result.failed());
    EXPECT_EQ (answer.result.getErrorMessage(), ApiRequest::bodyOutOfBoundsMessage);
    EXPECT_TRUE (answer.bodyAsString.isEmpty());
    EXPECT_TRUE (answer.body.is_null());
}

TEST_F (HostileAnswers, AHeaderValueWithALineBreakIsNeverSent)
{
    // A carriage return and a line feed each count as a line break, alone or together, and also at
    // the very end of the value.
    for (const auto* value : { "token\r\nX-Injected: 1", "token\nX-Injected: 1", "token\r" })
    {
        service().clearRequests();
        auto answer = ApiRequest().header ("Authorization", juce::String ("Bearer ") + value).get (apiUrl ("/me")).execute();

        // A status of 0 means that no answer came, and the empty request log confirms that nothing
        // was sent.
        EXPECT_EQ (answer.status, 0) << value;
        EXPECT_EQ (answer.result.getErrorMessage(), ApiRequest::unsafeHeaderMessage) << value;
        EXPECT_TRUE (service().requestsTo ("GET", "/api/v1/me").empty()) << value;
    }
}

TEST_F (HostileAnswers, ARedirectTakesTheTokenNoFurtherThanItsOwnOrigin)
{
    // A second service on another port: another origin, whose log shows what reached it.
    const juce::TemporaryFile otherFolder;
    ReferenceService::Options options;
    options.dataFolder = otherFolder.getFile().getFullPathName().toStdString();
    ReferenceService other (options);

    const auto token = juce::String (service().issueToken (ServiceFixture::alice));
    const auto base = juce::String (service().baseUrl());
    const auto otherBase = juce::String (other.baseUrl());

    auto redirect = [this] (const std::string& method, const std::string& path, int status, const juce::String& location) {
        Fault fault;
        fault.status = status;
        fault.location = location.toStdString();
        service().setFault (method, path, fault);
    };

    // Faults answer only the service's own routes: the project route takes any id.
    redirect ("GET", "/api/v1/projects/away", 302, otherBase + "/api/v1/me");
    redirect ("GET", "/api/v1/projects/away-by-name", 307, otherBase.replace ("127.0.0.1", "localhost") + "/api/v1/me");
    redirect ("GET", "/api/v1/projects/other-scheme", 301, base.replace ("http://", "https://") + "/api/v1/me");
    redirect ("GET", "/api/v1/projects/not-the-web", 302, "file:///etc/passwd");
    redirect ("GET", "/api/v1/projects/home", 307, "/api/v1/me");
    redirect ("GET", "/api/v1/projects/home-absolute", 308, base + "/api/v1/me");
    redirect ("GET", "/api/v1/projects/relative", 302, "home");
    redirect ("GET", "/api/v1/projects/loop", 302, "/api/v1/projects/loop");
    redirect ("POST", "/qrtoken/generate", 307, otherBase + "/qrtoken/generate");

    struct Case
    {
        const char* path;
        bool withToken;
        int expectedStatus;
        const char* expectedError;
    };

    for (const auto& check : { Case { "/api/v1/projects/away", true, 0, ApiRequest::redirectRefusedMessage },
                               Case { "/api/v1/projects/away-by-name", true, 0, ApiRequest::redirectRefusedMessage },
                               Case { "/api/v1/projects/other-scheme", true, 0, ApiRequest::redirectRefusedMessage },
                               Case { "/api/v1/projects/not-the-web", true, 0, ApiRequest::redirectRefusedMessage },
                               Case { "/api/v1/projects/home", true, 200, "" },
                               Case { "/api/v1/projects/home-absolute", true, 200, "" },
                               Case { "/api/v1/projects/relative", true, 200, "" },
                               Case { "/api/v1/projects/loop", true, 302, nullptr },
                               // Without the token a redirect may lead anywhere on the web.
                               Case { "/qrtoken/generate", false, 200, "" } })
    {
        SCOPED_TRACE (check.path);
        service().clearRequests();
        other.clearRequests();

        const bool post = juce::String (check.path).startsWith ("/qrtoken");
        auto request = check.withToken ? ApiRequest().header ("Authorization", "Bearer " + token) : ApiRequest();
        request = post ? request.post (base + check.path).field ("request_id", "r") : request.get (base + check.path);
        const auto answer = request.execute();

        EXPECT_EQ (answer.status, check.expectedStatus);

        if (check.expectedError != nullptr)
        {
            EXPECT_EQ (answer.result.getErrorMessage(), check.expectedError);
        }

        for (const auto& received : other.requests())
            EXPECT_FALSE (received.hasHeader ("Authorization")) << received.path;

        if (check.expectedStatus == 200 && ! post)
        {
            EXPECT_EQ (textOf (answer, "user", "email"), ServiceFixture::alice);
        }

        if (post)
        {
            EXPECT_EQ (other.requestsTo ("POST", "/qrtoken/generate").size(), 1u);
        }

        if (check.expectedStatus == 302)
        {
            EXPECT_EQ (service().requestsTo ("GET", check.path).size(), 6u) << "the first request and five redirects";
        }
    }
}

//==============================================================================
/**
    The service and another listener beside it: another origin, whose log shows whatever
    reached it. Both speak HTTP/1.1 on a loopback address, IPv4's or IPv6's.
*/
class HostileRedirects : public testing::Test
{
protected:
    static constexpr const char* token = "Bearer token-for-the-service-alone";

    struct Listeners
    {
        explicit Listeners (KeepAliveServer::Loopback loopback) :
            service (loopback), other (loopback)
        {
        }

        /** The text with "{self}" and "{other}" standing for the listeners' host and port,
            "{selfPort}" and "{otherPort}" for their ports alone. */
        std::string spelled (std::string text) const
        {
            const auto portOf = [] (const std::string& hostAndPort) { return hostAndPort.substr (hostAndPort.rfind (':') + 1); };

            for (const auto& [placeholder, value] : { std::pair<std::string, std::string> { "{selfPort}", portOf (service.hostAndPort()) },
                                                      { "{otherPort}", portOf (other.hostAndPort()) },
                                                      { "{self}", service.hostAndPort() },
                                                      { "{other}", other.hostAndPort() } })
                for (auto at = text.find (placeholder); at != std::string::npos; at = text.find (placeholder))
                    text.replace (at, placeholder.size(), value);

            return text;
        }

        KeepAliveServer service, other;
    };

    static ApiRequest requestWithToken() { return ApiRequest().header ("Authorization", token); }

    static bool anyHeadHoldsTheToken (const KeepAliveServer& server)
    {
        for (auto head : server.requestHeads())
        {
            std::transform (head.begin(), head.end(), head.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });

            if (head.find ("\nauthorization:") != std::string::npos || head.find ("token-for-the-service-alone") != std::string::npos)
                return true;
        }

        return false;
    }
};

TEST_F (HostileRedirects, ATokenFollowsARedirectOnlyToItsOwnOriginAsCurlReadsIt)
{
    enum class Outcome
    {
        refused,     // status 0, the other listener asked nothing
        followed,    // the service asked once more
        notARedirect // the 302 itself is the answer
    };

    enum class Sent
    {
        inTheHeaders,
        inTheTrailer
    };

    struct Case
    {
        const char* location;
        Outcome outcome;
        Sent sent = Sent::inTheHeaders;
        KeepAliveServer::Loopback loopback = KeepAliveServer::Loopback::ipv4;
    };

    using Loopback = KeepAliveServer::Loopback;

    const Case cases[] = {
        // A user name whose text reads as the service's own host and port to a parser that
        // ignores user names, while curl connects to the host behind the "@".
        { "http://{self}@{other}/api/v1/me", Outcome::refused },
        { "http://{self}:@{other}/api/v1/me", Outcome::refused },
        { "http://{self}:x@{other}/api/v1/me", Outcome::refused },
        { "HTTP://{self}@{other}/api/v1/me", Outcome::refused },
        { "//{self}@{other}/api/v1/me", Outcome::refused },
        { "http://127.0.0.1:{selfPort}@127.0.0.1:{otherPort}@{other}/api/v1/me", Outcome::refused },
        { "http://127.0.0.1:@{other}/api/v1/me", Outcome::refused },
        { "http://{self}%40{other}/api/v1/me", Outcome::refused },
        // A user name in front of the service's own address is refused all the same.
        { "http://user:password@{self}/api/v1/me", Outcome::refused },
        { "http://@{self}/api/v1/me", Outcome::refused },
        { "http://{self}\\@{other}/api/v1/me", Outcome::refused },
        // "@" behind the host is no user name: "#" and "?" end the host.
        { "http://{other}#@{self}/api/v1/me", Outcome::refused },
        { "http://{self}#@{other}/api/v1/me", Outcome::followed },
        { "http://{self}?@{other}/api/v1/me", Outcome::followed },
        { "http://{self}/api/v1/me", Outcome::followed },
        // A trailer comes after the body: a Location there is no redirect.
        { "http://{self}@{other}/api/v1/me", Outcome::notARedirect, Sent::inTheTrailer },
        { "/api/v1/me", Outcome::notARedirect, Sent::inTheTrailer },
        // IPv6 hosts are compared by their address: the same address spelled otherwise is the
        // same origin, another port another one.
        { "http://[::1]:{otherPort}/api/v1/me", Outcome::refused, Sent::inTheHeaders, Loopback::ipv6 },
        { "http://[::ffff:127.0.0.1]:{selfPort}/api/v1/me", Outcome::refused, Sent::inTheHeaders, Loopback::ipv6 },
        { "http://[0:0::1]:{selfPort}/api/v1/me", Outcome::followed, Sent::inTheHeaders, Loopback::ipv6 },
        { "http://[0:0:0:0:0:0:0:1]:{selfPort}/api/v1/me", Outcome::followed, Sent::inTheHeaders, Loopback::ipv6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.location) + (c.sent == Sent::inTheTrailer ? " in the trailer" : "")
                      + (c.loopback == Loopback::ipv6 ? " over IPv6" : ""));
        Listeners listeners (c.loopback);
        const auto location = listeners.spelled (c.location);

        listeners.service.answerWith ("/start", c.sent == Sent::inTheHeaders
                                                    ? "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + location + "\r\n\r\n"
                                                    : "HTTP/1.1 302 Found\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nLocation: " + location + "\r\n\r\n");

        const auto answer = requestWithToken().get (listeners.service.address ("/start")).execute();

        EXPECT_FALSE (anyHeadHoldsTheToken (listeners.other));

        switch (c.outcome)
        {
            case Outcome::refused:
                EXPECT_EQ (answer.status, 0);
                EXPECT_EQ (answer.result.getErrorMessage(), ApiRequest::redirectRefusedMessage);
                EXPECT_EQ (listeners.other.numRequests(), 0);
                EXPECT_EQ (listeners.service.numRequests(), 1);
                break;
            case Outcome::followed:
                EXPECT_EQ (answer.status, 200);
                EXPECT_EQ (listeners.other.numRequests(), 0);
                EXPECT_EQ (listeners.service.numRequests(), 2);
                break;
            case Outcome::notARedirect:
                EXPECT_EQ (answer.status, 302);
                EXPECT_EQ (listeners.other.numRequests(), 0);
                EXPECT_EQ (listeners.service.numRequests(), 1);
                break;
        }
    }
}

TEST_F (HostileRedirects, ARedirectToAnAddressWithAUserNameIsRefusedWithoutTheTokenToo)
{
    Listeners listeners (KeepAliveServer::Loopback::ipv4);
    listeners.service.answerWith ("/start", listeners.spelled ("HTTP/1.1 307 Temporary Redirect\r\nContent-Length: 0\r\nLocation: http://{self}@{other}/\r\n\r\n"));

    const auto answer = ApiRequest().get (listeners.service.address ("/start")).execute();

    EXPECT_EQ (answer.result.getErrorMessage(), ApiRequest::redirectRefusedMessage);
    EXPECT_EQ (listeners.other.numRequests(), 0);
}

TEST_F (HostileRedirects, ARequestWithTheTokenToAnAddressWithAUserNameIsNotSent)
{
    for (const auto* address : { "http://{self}@{other}/api/v1/me", "http://{self}:@{other}/api/v1/me", "http://user:password@{self}/api/v1/me" })
    {
        SCOPED_TRACE (address);
        const Listeners listeners (KeepAliveServer::Loopback::ipv4);

        const auto answer = requestWithToken().get (listeners.spelled (address)).execute();

        EXPECT_EQ (answer.status, 0);
        EXPECT_EQ (answer.result.getErrorMessage(), ApiRequest::userInfoRefusedMessage);
        EXPECT_EQ (listeners.service.numRequests() + listeners.other.numRequests(), 0);
    }
}

TEST (HostileServers, AnAnswerThatTricklesForeverFailsAtTheRequestsTimeLimit)
{
    KeepAliveServer server;
    constexpr int timeLimitMs = 1000;

    // Many times what the time limit needs, so that a loaded machine never fails the test;
    // without a time limit the exchange would end only when cancelled.
    RequestCancellation cancellation;
    auto running = std::async (std::launch::async, [&] { return ApiRequest().withTimeLimit (timeLimitMs).get (server.address ("/trickle")).execute (&cancellation); });
    const bool ended = running.wait_for (std::chrono::minutes (1)) == std::future_status::ready;
    cancellation.cancel();
    const auto answer = running.get();

    ASSERT_TRUE (ended) << "the answer was still arriving after a minute";
    EXPECT_TRUE (answer.result.failed());
    EXPECT_EQ (answer.result.getErrorMessage(), ApiRequest::connectionFailedMessage);
    EXPECT_TRUE (answer.bodyAsString.isEmpty());

    server.answerWith ("/after", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    const auto next = ApiRequest().withTimeLimit (timeLimitMs * 10).get (server.address ("/after")).execute();
    EXPECT_EQ (next.status, 200);
    EXPECT_TRUE (next.result.wasOk());
}

TEST_F (HostileAnswers, ATokenWithALineBreakInTheSettingsFileNeverReachesTheService)
{
    auto& processor = makeProcessor();
    // The token in front of the line break is a valid one. If the value were cut at the break and
    // used, the login would succeed and the checks below would fail.
    processor.loginWithToken (juce::String (service().issueToken (ServiceFixture::alice)) + "\r\nX-Injected: 1");
    finishSyncs (processor);

    for (const auto& request : service().requests())
        for (const auto& [name, value] : request.headers)
            EXPECT_NE (juce::String (name).toLowerCase(), "x-injected") << request.path;

    // No request for the user went out at all, so the token was not sent in a shortened form
    // either.
    EXPECT_TRUE (service().requestsTo ("GET", "/api/v1/me").empty());
    EXPECT_FALSE (statusOf (processor, "logged").get<bool>());
}

//==============================================================================
class HostileSettingsFiles : public ProcessorTest
{
protected:
    juce::File settingsFile() const { return home.path().getChildFile (".Volsnap/Volsnap.ini"); }

    // Writes the bytes as they are, which keeps invalid UTF-8 intact. The folder is created first
    // because the file cannot be written without it.
    void writeSettings (const std::string& text)
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithData (text.data(), text.size());
    }

    static std::string withToken (const std::string& inner)
    {
        // The inner text comes before a well-formed token entry. A reader that skipped the bad
        // part and went on would return "secret", so an empty token shows that the whole file was
        // refused.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + inner + "<VALUE name=\"userToken\" val=\"secret\"/></PROPERTIES>\n";
    }
};

TEST_F (HostileSettingsFiles, AFileBeyondTheLimitsHoldsNoLoginAndALoginReplacesIt)
{
    struct Case
    {
        const char* name;
        std::string text;
    };

    // The last row is refused for its length: the comment holds as many spaces as the limit allows
    // bytes, and the markup around it takes the file beyond.
    for (const auto& check : { Case { "nested beyond any stack", withToken (nestedElements ("a", stackBreakingDepth)) },
                               Case { "an entity that expands itself",
                                      "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]><PROPERTIES><VALUE name=\"userToken\" val=\"&a;\"/></PROPERTIES>" },
                               Case { "a file's contents through an entity",
                                      "<!DOCTYPE PROPERTIES SYSTEM \"other.ini\"><PROPERTIES><VALUE name=\"userToken\" val=\"&x;\"/></PROPERTIES>" },
                               Case { "a UTF-8 sequence cut off at the end", withToken ("") + "\xed" },
                               Case { "a processing instruction that text follows", withToken ("<a>x<?pi?>x</a>") },
                               Case { "an overlong '<' opening a processing instruction that text follows",
                                      withToken ("<a>x" + overlongLessThan + "?pi?>x</a>") },
                               Case { "overlong levels beyond any stack", withToken (repeated (overlongLessThan + "a>", stackBreakingDepth)) },
                               Case { "\"<?>\" hiding the element behind it", "<?><a/><.?>" + withToken ("<a>x<?pi?>x</a>") },
                               Case { "larger than settings can be",
                                      withToken ("<!--" + std::string (static_cast<size_t> (InputLimits::maximumSettingsFileBytes), ' ') + "-->") } })
    {
        // Written before the processor is made, so that the file is already there when the
        // processor starts.
        writeSettings (check.text);
        auto& processor = makeProcessor();

        EXPECT_EQ (processor.readUserToken(), "") << check.name;
        // Asked for from disk as well, so that the empty answer is not just a value held in
        // memory.
        EXPECT_EQ (processor.readUserTokenFromDisk(), "") << check.name;

        // A refused file must not block the user: a login works as usual, and its token is then
        // found on disk in place of the old contents.
        logIn (processor, ServiceFixture::alice);
        EXPECT_TRUE (statusOf (processor, "logged").get<bool>()) << check.name;
        EXPECT_NE (processor.readUserTokenFromDisk(), "") << check.name;
        // Each row starts with a new processor, so the login made here does not carry over in
        // memory.
        processors.clear();
    }

    // The same file within the limits is read as usual.
    writeSettings (withToken (nestedElements ("a", 3)));
    // Shows that extra elements before the token are no reason to refuse a file; the outer "a" and
    // three more inside it are well within the limit.
    EXPECT_EQ (makeProcessor().readUserToken(), "secret");
}
