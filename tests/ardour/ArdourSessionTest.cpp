#include <gtest/gtest.h>

#include "ardour/ArdourHost.h"
#include "ardour/Lv2SavedState.h"
#include "ardour/Vst3SavedState.h"
#include "helpers/ClosedLoopbackPort.h"
#include "helpers/ServiceFixture.h"
#include "helpers/StateChunk.h"
#include "helpers/TemporaryHome.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"
#include "sync/PictureArchive.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>

namespace
{
    const juce::String pluginName { "Volsnap" };
    const juce::String sessionName { "volsnap-host-check" };
    const juce::String serviceVariable { "VOLSNAP_SERVICE_URL" };

    struct Picture
    {
        juce::String id;
        juce::Colour colour;
        int width;
        int height;
        juce::String description;
    };

    // Ids in neither code-point nor gallery order, texts that XML and base64 must both carry.
    const std::vector<Picture> gallery {
        { "pic-20",
          juce::Colours::orange,
          12,
          8,
          juce::String::fromUTF8 ("Chorus \xe2\x80\x94 take 2\nwith \"quotes\" & <tags>") },
        { "pic-3", juce::Colours::teal, 8, 12, juce::String::fromUTF8 ("Caf\xc3\xa9 session, 3\xc2\xbd hours") },
        { "pic-100", juce::Colours::purple, 5, 5, {} },
    };

    using Binding = std::vector<std::pair<juce::Identifier, juce::var>>;

    // Every property of an instance bound to the user's demo track, with titles a careless
    // host could damage.
    Binding bindingTo (const ReferenceService::User& user, const ReferenceService::DemoTrack& track)
    {
        return {
            { SessionProperties::userAccountId, juce::String (user.accountId) },
            { SessionProperties::userId, juce::String (user.id) },
            { SessionProperties::userEmail, juce::String (user.email) },
            { SessionProperties::selectedProjectId, juce::String (track.projectId) },
            { SessionProperties::selectedProjectTitle,
              juce::String::fromUTF8 ("Rock & Roll <Demo> \"\xc3\x9c"
                                      "ber\" 'final'") },
            { SessionProperties::selectedVersionId, juce::String (track.versionId) },
            { SessionProperties::selectedVersionTitle, juce::String::fromUTF8 ("Mix \xe2\x84\x96 2 \xe2\x9c\x93") },
            { SessionProperties::selectedTrackId, juce::String (track.trackId) },
            { SessionProperties::selectedTrackTitle, "Guitars / Lead\tleft" },
            { SessionProperties::imageIndex, 2 },
            { SessionProperties::width, 720 },
            { SessionProperties::height, 540 },
        };
    }

    juce::String pngAsBase64 (const Picture& picture)
    {
        juce::Image image (juce::Image::ARGB, picture.width, picture.height, true);
        juce::Graphics (image).fillAll (picture.colour);

        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        return juce::Base64::toBase64 (png.getData(), png.getDataSize());
    }

    /** The state our processor saves when bound to a track with a picture archive. */
    juce::MemoryBlock boundProcessorState (const Binding& binding)
    {
        VolsnapPluginAudioProcessor processor;
        auto& state = processor.valueTreeState.state;

        for (const auto& [name, value] : binding)
            state.setProperty (name, value, nullptr);

        {
            const juce::ScopedLock lock (processor.dataLock);

            for (const auto& picture : gallery)
            {
                processor.pictureOrder.add (picture.id);
                processor.pictureFiles[picture.id] = pngAsBase64 (picture);

                if (picture.description.isNotEmpty())
                    processor.pictureDescriptions[picture.id] = picture.description;
            }
        }

        processor.writePictureArchive();

        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    ReferenceService::User userWithEmail (const ReferenceService& service, const std::string& email)
    {
        for (const auto& user : service.users())
            if (user.email == email)
                return user;

        ADD_FAILURE() << "no demo user " << email;
        return {};
    }

    /** Stores a login token in the settings every instance on this machine (HOME) shares. */
    void storeLoginToken (const juce::String& token)
    {
        VolsnapPluginAudioProcessor processor;
        processor.writeUserToken (token);
    }

    /** A plug-in format Volsnap is built in: its bundle, and where Ardour's session keeps its state. */
    struct PluginFormat
    {
        const char* name;
        const char* bundle;
        std::function<std::unique_ptr<SavedProcessorState> (const juce::File& sessionFile)> savedState;
    };

    void PrintTo (const PluginFormat& format, std::ostream* stream) { *stream << format.name; }

    const PluginFormat formats[] {
        { "VST3",
          VOLSNAP_VST3_BUNDLE,
          [] (const juce::File& sessionFile) { return std::make_unique<Vst3SavedState> (sessionFile, pluginName); } },
        { "LV2",
          VOLSNAP_LV2_BUNDLE,
          [] (const juce::File& sessionFile) { return std::make_unique<Lv2SavedState> (sessionFile, pluginName, VOLSNAP_LV2_STATE_KEY); } },
    };
}

/**
    Volsnap inside Ardour 7, run headless on its Dummy audio backend with a HOME of the
    test's own: the built bundle is installed (and scanned), a session with Volsnap on a
    stereo track is created, played (with every sample checked to pass unchanged), saved
    and reloaded (with the reference service up, then gone), and Volsnap's state is read
    back from the saved session through every
    layer of the format (for VST3: base64, VST3 preset, JUCE wrapper; for LV2: the state
    folder's Turtle, JUCE's base64) down to the XML chunk. Once for each plug-in format.
*/
class ArdourSessionTest : public testing::TestWithParam<PluginFormat>
{
protected:
    void SetUp() override
    {
        if (! ArdourHost::isInstalled())
            GTEST_SKIP()
                << "Ardour 7 is not installed (no ardour7-lua or ardour-vst3-scanner); scripts/setup installs it";

        // The service's address points where nothing listens, for Ardour's plug-in as for ours.
        ASSERT_NE (closedPort.number(), 0);
        const auto url = closedPort.url();

        if (const auto* previous = std::getenv (serviceVariable.toRawUTF8()))
            previousServiceUrl = juce::String (previous);

        setenv (serviceVariable.toRawUTF8(), url.toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (previousServiceUrl.has_value())
            setenv (serviceVariable.toRawUTF8(), previousServiceUrl->toRawUTF8(), 1);
        else
            unsetenv (serviceVariable.toRawUTF8());
    }

    /** Volsnap's state in the saved session, down to its XML element; nullptr after a failure. */
    std::unique_ptr<juce::XmlElement> savedState()
    {
        juce::MemoryBlock chunk;
        const auto read = GetParam().savedState (sessionFile())->read (chunk);

        if (read.failed())
        {
            ADD_FAILURE() << read.getErrorMessage();
            return nullptr;
        }

        auto element = StateChunk::element (chunk);

        // Strictly the chunk and nothing else: its stated length, the text, the closing zero byte.
        const auto text = StateChunk::xmlText (chunk);
        const auto exactSize = static_cast<size_t> (StateChunk::headerSize) + text.getNumBytesAsUTF8() + 1;

        if (element == nullptr || chunk.getSize() != exactSize || chunk[chunk.getSize() - 1] != 0)
        {
            ADD_FAILURE() << "Volsnap's state in the session is no intact XML chunk (" << juce::String (chunk.getSize())
                          << " bytes): "
                          << juce::String::toHexString (chunk.getData(), static_cast<int> (chunk.getSize()));
            return nullptr;
        }

        return element;
    }

    /** Puts the processor state into the saved session, as Volsnap would have saved it. */
    void injectProcessorState (const juce::MemoryBlock& processorState)
    {
        const auto written = GetParam().savedState (sessionFile())->write (processorState);
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
    }

    /** The saved state is the injected one, attribute for attribute and byte for byte. */
    void expectSavedStateKept (const juce::XmlElement& injected, const Binding& binding);

    /** The saved state holds the injected binding unchanged and, as its archive, the pictures
        the service holds for the bound track: an instance in a session restored while the
        service answers brings its archive up to date. Returns the saved state. */
    std::unique_ptr<juce::XmlElement> expectBindingKeptAndArchiveOfTheService (const juce::XmlElement& injected,
                                                                               const Binding& binding);

    juce::File sessionFile() const { return ArdourHost::sessionFile (sessionFolder, sessionName); }

    TemporaryHome home;
    ArdourHost ardour { home.path(), juce::File (VOLSNAP_ARDOUR_SESSION_SCRIPT) };
    juce::File sessionFolder { home.path().getChildFile ("sessions").getChildFile (sessionName) };

private:
    ClosedLoopbackPort closedPort;
    std::optional<juce::String> previousServiceUrl;
};

/** The picture archive's attributes, as JUCE writes memory blocks. */
static juce::StringArray archiveAttributes()
{
    juce::StringArray names;

    for (const auto& name : { SessionProperties::positions, SessionProperties::pictures, SessionProperties::descriptions })
        names.add ("base64:" + name.toString());

    return names;
}

/** Every attribute of the expected element (but those left out) is in the actual one with
    the very same text (memory blocks included, as "base64:" attributes), and nothing was added. */
static void expectSameAttributes (const juce::XmlElement& expected,
                                  const juce::XmlElement& actual,
                                  const juce::StringArray& leftOut = {})
{
    EXPECT_EQ (actual.getTagName(), expected.getTagName());

    for (int index = 0; index < expected.getNumAttributes(); ++index)
    {
        const auto& name = expected.getAttributeName (index);
        EXPECT_TRUE (actual.hasAttribute (name)) << "lost: " << name;

        if (! leftOut.contains (name))
        {
            EXPECT_EQ (actual.getStringAttribute (name), expected.getAttributeValue (index)) << "changed: " << name;
        }
    }

    EXPECT_EQ (actual.getNumAttributes(), expected.getNumAttributes()) << actual.toString();
}

/** The binding and the picture archive, read back as the plug-in reads them, are the ones set. */
static void
expectBindingAndArchive (const juce::XmlElement& saved, const juce::XmlElement& injected, const Binding& binding)
{
    const auto restored = juce::ValueTree::fromXml (saved);
    const auto original = juce::ValueTree::fromXml (injected);

    for (const auto& [name, value] : binding)
        EXPECT_EQ (SessionProperties::readText (restored, name), value.toString()) << name.toString();

    for (const auto& name :
         { SessionProperties::positions, SessionProperties::pictures, SessionProperties::descriptions })
    {
        const auto* bytes = restored.getProperty (name).getBinaryData();
        ASSERT_NE (bytes, nullptr) << name.toString() << " is no longer a memory block";
        EXPECT_TRUE (*bytes == *original.getProperty (name).getBinaryData()) << name.toString() << " changed";
    }
}

void ArdourSessionTest::expectSavedStateKept (const juce::XmlElement& injected, const Binding& binding)
{
    const auto saved = savedState();
    ASSERT_NE (saved, nullptr);
    expectSameAttributes (injected, *saved);
    expectBindingAndArchive (*saved, injected, binding);
}

std::unique_ptr<juce::XmlElement> ArdourSessionTest::expectBindingKeptAndArchiveOfTheService (const juce::XmlElement& injected,
                                                                                              const Binding& binding)
{
    auto saved = savedState();

    if (saved == nullptr)
    {
        ADD_FAILURE() << "no state saved";
        return nullptr;
    }

    expectSameAttributes (injected, *saved, archiveAttributes());

    const auto restored = juce::ValueTree::fromXml (*saved);

    for (const auto& [name, value] : binding)
        EXPECT_EQ (SessionProperties::readText (restored, name), value.toString()) << name.toString();

    const auto block = [&] (const juce::Identifier& name) {
        const auto* bytes = restored.getProperty (name).getBinaryData();
        return bytes != nullptr ? *bytes : juce::MemoryBlock();
    };

    // The demo track's pictures in their positions, each with its file.
    const auto order = PictureArchive::decodeOrder (block (SessionProperties::positions));
    EXPECT_EQ (order, juce::StringArray ({ "pic-1001", "pic-1002", "pic-1003" }));

    const auto files = PictureArchive::decodeTable (block (SessionProperties::pictures));

    for (const auto& id : order)
        EXPECT_EQ (files.count (id), 1u) << "no file for " << id;

    return saved;
}

TEST_P (ArdourSessionTest, KeepsTheBindingAndPictureArchiveThroughSavesAndReloads)
{
    // 1. A new session: Volsnap's fresh state, as Ardour saves it after playing.
    {
        const auto installed = ardour.installBundle (juce::File (GetParam().bundle));
        ASSERT_TRUE (installed.wasOk()) << installed.getErrorMessage();

        const auto probe = ardour.installUserScript (juce::File (VOLSNAP_ARDOUR_PROBE_SCRIPT));
        ASSERT_TRUE (probe.wasOk()) << probe.getErrorMessage();

        const auto scanned = ardour.scanInstalledBundle();
        ASSERT_TRUE (scanned.wasOk()) << scanned.getErrorMessage();

        const auto created = ardour.createSession (sessionFolder, sessionName);
        ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();

        const auto fresh = savedState();
        ASSERT_NE (fresh, nullptr);
        EXPECT_TRUE (fresh->hasTagName (VolsnapPluginAudioProcessor::stateType.toString())) << fresh->toString();
        EXPECT_EQ (fresh->getStringAttribute (SessionProperties::pluginVersion.toString()), "1");
        EXPECT_FALSE (fresh->hasAttribute (SessionProperties::dummy.toString()));
        EXPECT_FALSE (fresh->hasAttribute (SessionProperties::trigger.toString()));
    }

    // 2. An instance logged in and bound to its user's track, with a picture archive, goes
    //    into the session. The service is up: Ardour loads the session, Volsnap syncs with
    //    the service while Ardour plays, Ardour saves, and the binding comes back unchanged,
    //    with the track's pictures as the service holds them in the archive.
    std::optional<ServiceFixture> running;
    running.emplace();
    auto& service = running->service();
    const auto user = userWithEmail (service, ServiceFixture::alice);
    const auto binding = bindingTo (user, service.demoTrackOf (user.email));

    const auto boundState = boundProcessorState (binding);
    const auto injected = StateChunk::element (boundState);
    ASSERT_NE (injected, nullptr);

    injectProcessorState (boundState);
    ASSERT_FALSE (HasFatalFailure());
    std::unique_ptr<juce::XmlElement> updated;

    const auto token = service.issueToken (user.email);
    storeLoginToken (token);

    {
        const auto reloaded = ardour.reloadSession (sessionFolder, sessionName);
        ASSERT_TRUE (reloaded.wasOk()) << reloaded.getErrorMessage();

        const auto userSyncs = service.requestsTo ("GET", "/api/v1/me");
        ASSERT_FALSE (userSyncs.empty()) << "Volsnap in Ardour never asked the service who is logged in";
        EXPECT_EQ (userSyncs.front().header ("Authorization"), "Bearer " + token);

        updated = expectBindingKeptAndArchiveOfTheService (*injected, binding);
        ASSERT_NE (updated, nullptr);
    }

    // 3. The service is gone (nothing listens at its address any more): a reload by the
    //    logged-in instance must still keep everything, archive included, byte for byte.
    running.reset();

    {
        const auto reloaded = ardour.reloadSession (sessionFolder, sessionName);
        ASSERT_TRUE (reloaded.wasOk()) << reloaded.getErrorMessage();

        expectSavedStateKept (*updated, binding);
    }
}

INSTANTIATE_TEST_SUITE_P (EachFormat,
                          ArdourSessionTest,
                          testing::ValuesIn (formats),
                          [] (const testing::TestParamInfo<PluginFormat>& info) { return std::string (info.param.name); });
