/*
 * Takes a plug-in processor through saving, restoring and changing its session, and compares the
 * live ValueTree, the chunk handed to the host and the JSON status. The usual path sets properties
 * on the live tree, turns them into a chunk with getStateInformation, then either takes the chunk
 * apart as XML or feeds it to setStateInformation. The test bodies run on JUCE's message thread,
 * so work another thread posts there shows only after a test has run the message loop. The
 * threaded tests make the host's calls from a second thread, partly while the message thread is
 * blocked, and order the steps with joins, a promise or an atomic counter. The closing table
 * checks how property values of any kind are read as an int.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>
#include <thread>

#include "helpers/MessageLoop.h"
#include "helpers/PropertyChangeRecorder.h"
#include "helpers/StateChunk.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

using namespace SessionProperties;

namespace
{
    // The terminating zero is not part of the block: "abc" gives three bytes, which is the 3 in
    // front of the dot in the chunk test's base64 text. A zero byte inside the text would end it
    // early.
    juce::MemoryBlock bytes (const char* text)
    {
        return { text, std::strlen (text) };
    }

    // Each call fills a block of its own, so nothing of an earlier save can pass for part of this
    // one. Called on the message thread, a save also brings in a state that another thread has set
    // and that is still pending; two later tests rely on that.
    juce::MemoryBlock saveState (VolsnapPluginAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    // setStateInformation reports no result, so a caller can tell a refused chunk from an accepted
    // one only by looking at the tree afterwards. The cast is there because JUCE takes the size as
    // an int.
    void loadState (VolsnapPluginAudioProcessor& processor, const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    }

    /** A binding as the track selectors leave it, plus the three picture archives. */
    void bindEverything (juce::ValueTree& state, const juce::String& trackId)
    {
        state.setProperty (selectedProjectId, "p1", nullptr);
        state.setProperty (selectedProjectTitle, "Project", nullptr);
        state.setProperty (selectedVersionId, "v1", nullptr);
        state.setProperty (selectedVersionTitle, "Version", nullptr);
        // The track id decides what a save does with the rest: empty means no bound track, and the
        // chunk then gets a blanked binding.
        state.setProperty (selectedTrackId, trackId, nullptr);
        state.setProperty (selectedTrackTitle, "Track", nullptr);
        state.setProperty (userAccountId, "acc-7", nullptr);
        state.setProperty (userId, "u-7", nullptr);
        state.setProperty (userEmail, "user@example.com", nullptr);
        // Any number but 0 serves here, since 0 is what blanking the binding leaves behind.
        state.setProperty (imageIndex, 5, nullptr);
        // The three archives are binary values, not text, so they appear in the XML as attributes
        // with a "base64:" prefix.
        state.setProperty (pictures, bytes ("picture files"), nullptr);
        state.setProperty (positions, bytes ("order"), nullptr);
        state.setProperty (descriptions, bytes ("texts"), nullptr);
        state.setProperty (width, 900, nullptr);
        state.setProperty (height, 700, nullptr);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own processor and
    // an untouched tree.
    class SessionStateTest : public testing::Test
    {
    protected:
        // Returns the processor's own tree object, not a second handle to it, so the accessor goes
        // on showing the live state after a restore has put another tree in its place.
        juce::ValueTree& state() { return processor.valueTreeState.state; }
        // A reference into the processor's JSON: the tests write through it to set up a status and
        // read through it to check one.
        nlohmann::json& status() { return processor.sessionStatus["status"]; }

        VolsnapPluginAudioProcessor processor;
    };
}

//==============================================================================
TEST_F (SessionStateTest, StartsEmptyWithTheStatusTemplate)
{
    EXPECT_EQ (state().getType().toString(), "savedParams");
    EXPECT_EQ (state().getNumProperties(), 0);
    EXPECT_EQ (state().getNumChildren(), 0);

    // The whole object is compared, so a key too many or too few fails as well as a wrong value.
    // The order of the keys plays no part.
    EXPECT_EQ (processor.sessionStatus, nlohmann::json::parse (R"({"status": {
        "internet": true, "logged": false, "userAccountId": null, "userId": null, "userEmail": null,
        "fromAnotherUser": false, "selectedProjectNotFound": false, "selectedVersionNotFound": false,
        "selectedTrackNotFound": false, "showLoginPopup": false }})"));
}

//==============================================================================
TEST_F (SessionStateTest, ChunkIsMarkerLengthOneLineXmlAndZeroByte)
{
    // Attributes are written in the order in which the properties were set, so these three lines
    // fix the order in the expected text. The version comes last because the save adds it to a
    // tree that has none.
    state().setProperty (selectedTrackId, "t1", nullptr);
    state().setProperty (imageIndex, 3, nullptr);
    state().setProperty (descriptions, bytes ("abc"), nullptr);

    // JUCE's one-line form puts a space between the declaration and the element.
    const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                             "<savedParams selectedTrackId=\"t1\" imageIndex=\"3\" base64:descriptions=\"3.gI1X\""
                             " pluginVersion=\"1\"/>";
    // Counts the UTF-8 bytes without a terminating zero, which is what the chunk stores as its
    // length.
    const auto length = static_cast<size_t> (xml.getNumBytesAsUTF8());

    const auto chunk = saveState (processor);

    // Traced with this text: 4 marker bytes, 4 length bytes, 136 bytes of XML and the closing zero
    // make 145. The stored length is 136, as the closing zero is not counted.
    ASSERT_EQ (chunk.getSize(), StateChunk::headerSize + length + 1);
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);
    // The length follows the four marker bytes and is little-endian on any machine.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4)), length);
    EXPECT_EQ (StateChunk::xmlText (chunk), xml);
    EXPECT_EQ (chunk[chunk.getSize() - 1], 0);
}

TEST_F (SessionStateTest, SavingLeavesTheLiveTreeUntouched)
{
    // An unbound track makes the save do the most work: it blanks the binding, drops the archives,
    // leaves out the marker and the trigger and adds the version. All of that has to happen on
    // something other than the live tree.
    bindEverything (state(), {});
    processor.triggerRefresh();
    processor.markSessionChanged();
    // A ValueTree is a handle to shared data, so a plain assignment would compare the tree with
    // itself and could not fail. createCopy makes an independent deep copy.
    const auto before = state().createCopy();

    saveState (processor);

    EXPECT_TRUE (state().isEquivalentTo (before));
}

TEST_F (SessionStateTest, SaveWithoutBoundTrackBlanksTheBindingInTheChunkOnly)
{
    // Everything else is bound, so whatever comes out blank was blanked because of the empty track
    // id.
    bindEverything (state(), {});

    const auto saved = StateChunk::element (saveState (processor));
    ASSERT_NE (saved, nullptr);

    for (const auto& name : { selectedProjectId, selectedProjectTitle, selectedVersionId, selectedVersionTitle,
                              selectedTrackTitle, userAccountId, userId, userEmail })
    {
        // Blanked means present and empty. The separate presence check and the "absent" default
        // tell that apart from an attribute that was left out.
        EXPECT_TRUE (saved->hasAttribute (name.toString())) << name.toString();
        EXPECT_EQ (saved->getStringAttribute (name.toString(), "absent"), "") << name.toString();
    }

    EXPECT_EQ (saved->getStringAttribute ("selectedTrackId", "absent"), "");
    // The index 5 has become 0 and the two archives tied to the binding are gone, while the
    // descriptions, the width and the version are still written.
    EXPECT_EQ (saved->getStringAttribute ("imageIndex"), "0");
    EXPECT_FALSE (saved->hasAttribute ("base64:pictures"));
    EXPECT_FALSE (saved->hasAttribute ("base64:positions"));
    EXPECT_TRUE (saved->hasAttribute ("base64:descriptions"));
    EXPECT_EQ (saved->getStringAttribute ("width"), "900");
    EXPECT_EQ (saved->getStringAttribute ("pluginVersion"), "1");

    // The live tree keeps the old binding, so an unbound save loses nothing of the running
    // session.
    EXPECT_EQ (readText (state(), selectedProjectId), "p1");
    EXPECT_EQ (readText (state(), userAccountId), "acc-7");
    EXPECT_TRUE (state().hasProperty (pictures));
}

TEST_F (SessionStateTest, SaveWithBoundTrackKeepsTheWholeBinding)
{
    // Only the track id differs from the unbound case, so it alone accounts for the binding, the
    // index and the archives being kept.
    bindEverything (state(), "t1");

    const auto saved = StateChunk::element (saveState (processor));
    ASSERT_NE (saved, nullptr);

    EXPECT_EQ (saved->getStringAttribute ("selectedProjectId"), "p1");
    EXPECT_EQ (saved->getStringAttribute ("userAccountId"), "acc-7");
    EXPECT_EQ (saved->getStringAttribute ("imageIndex"), "5");
    EXPECT_TRUE (saved->hasAttribute ("base64:pictures"));
    EXPECT_TRUE (saved->hasAttribute ("base64:positions"));
}

TEST_F (SessionStateTest, ChunkNeverHoldsTheEditMarkerOrTheTrigger)
{
    state().setProperty (selectedTrackId, "t1", nullptr);
    processor.markSessionChanged();
    processor.triggerRefresh();
    // Without these two checks the test would also pass if neither property had ever been set.
    ASSERT_TRUE (state().hasProperty (dummy));
    ASSERT_TRUE (state().hasProperty (trigger));

    const auto saved = StateChunk::element (saveState (processor));
    ASSERT_NE (saved, nullptr);

    EXPECT_FALSE (saved->hasAttribute ("dummy"));
    EXPECT_FALSE (saved->hasAttribute ("trigger"));
}

TEST_F (SessionStateTest, PluginVersionKeepsItsPlaceFromAnEarlierLoad)
{
    // The load makes pluginVersion the first property. Setting a property that exists changes its
    // value in place, so the next save writes it first again; removing and adding it would move it
    // to the end.
    loadState (processor, StateChunk::fromXml (R"(<savedParams pluginVersion="1" selectedTrackId="t1"/>)"));

    const auto saved = StateChunk::element (saveState (processor));
    ASSERT_NE (saved, nullptr);

    EXPECT_EQ (saved->getAttributeName (0), "pluginVersion");
    EXPECT_EQ (saved->getAttributeName (1), "selectedTrackId");
}

//==============================================================================
TEST_F (SessionStateTest, ReloadGivesTextScalarsAndTheSameArchiveBytes)
{
    bindEverything (state(), "t1");
    state().setProperty (imageIndex, 3, nullptr);

    VolsnapPluginAudioProcessor reloaded;
    loadState (reloaded, saveState (processor));
    const auto& restored = reloaded.valueTreeState.state;

    // XML attributes carry no type, so the int 3 comes back as the text "3". Code that reads a
    // restored tree has to convert, as readInt does, and must not expect an int.
    EXPECT_TRUE (restored[imageIndex].isString());
    EXPECT_EQ (restored[imageIndex].toString(), "3");
    EXPECT_EQ (readInt (restored, imageIndex, 0), 3);
    EXPECT_TRUE (restored[pluginVersion].isString());
    EXPECT_EQ (restored[pluginVersion].toString(), "1");

    for (const auto& archive : { pictures, positions, descriptions })
    {
        // getBinaryData returns null for a value that is not binary. The assertion stops the test
        // before the next line would dereference it.
        ASSERT_NE (restored[archive].getBinaryData(), nullptr) << archive.toString();
        EXPECT_TRUE (*restored[archive].getBinaryData() == *state()[archive].getBinaryData()) << archive.toString();
    }

    // Both sides are read as text because the types differ after a reload: the width is the int
    // 900 in the first tree and the text "900" in the second.
    for (const auto& name : { selectedProjectId, selectedProjectTitle, selectedVersionId, selectedVersionTitle,
                              selectedTrackId, selectedTrackTitle, userAccountId, userId, userEmail, width, height })
        EXPECT_EQ (readText (restored, name), readText (state(), name)) << name.toString();
}

TEST_F (SessionStateTest, RootTagDifferingOnlyInCaseIsAccepted)
{
    // Only the case of the letters may differ. The broken chunks further down include a root with
    // another name and one that merely begins alike, and both are refused.
    loadState (processor, StateChunk::fromXml (R"(<SAVEDPARAMS selectedTrackId="t9" imageIndex="2"/>)"));

    EXPECT_EQ (readText (state(), selectedTrackId), "t9");
    EXPECT_EQ (readInt (state(), imageIndex, 0), 2);
}

// Cases hold makers, not blocks: JUCE's leak check runs before GoogleTest's parameters die.
struct BrokenChunk
{
    const char* name;
    juce::MemoryBlock (*make)();
};

// GoogleTest finds this overload through the argument's type and prints the case's name in its
// messages; without it, it would print the raw bytes of the struct.
void PrintTo (const BrokenChunk& chunk, std::ostream* out) { *out << chunk.name; }

// Kept apart from SessionStateTest because a parameterised test needs a TestWithParam base. Its
// test therefore builds a processor of its own.
class BrokenChunkTest : public testing::TestWithParam<BrokenChunk>
{
};

TEST_P (BrokenChunkTest, LeavesTheTreeUnchanged)
{
    VolsnapPluginAudioProcessor processor;
    // The live track is "t1" while the broken chunks that name a track say "other", so a chunk
    // that was refused too late, after part of it had been taken, would show in the comparison.
    bindEverything (processor.valueTreeState.state, "t1");
    const auto before = processor.valueTreeState.state.createCopy();

    // The block is made here and dies at the end of this statement, so it does not outlive the
    // test body.
    loadState (processor, GetParam().make());

    EXPECT_TRUE (processor.valueTreeState.state.isEquivalentTo (before));
}

namespace
{
    // 38 bytes long. The case without a valid marker passes that same 38 as its length, so the
    // marker is the only thing wrong with it.
    const char* const validXml = R"(<savedParams selectedTrackId="other"/>)";

    juce::MemoryBlock validChunk() { return StateChunk::fromXml (validXml); }

    /** A chunk whose stored length covers both texts, with a zero byte between them. */
    juce::MemoryBlock zeroByteInside (const char* before, const char* after)
    {
        juce::MemoryOutputStream text;
        // The text is put together in a stream of its own first, because its size has to be
        // written ahead of it and must count the zero byte in the middle. For the case below that
        // is 36 + 1 + 2 = 39.
        text << before;
        text.writeByte (0);
        text << after;
        juce::MemoryOutputStream chunk;
        chunk.write ("VC2!", 4);
        chunk.writeInt (static_cast<int> (text.getDataSize()));
        // Appends the raw bytes of the block, so the zero byte inside is kept and does not end the
        // text.
        chunk << text.getMemoryBlock();
        chunk.writeByte (0);
        return chunk.getMemoryBlock();
    }
}

// The cases go from the frame inwards: size, marker and length first, then XML that is cut or
// malformed, then sound XML under the wrong root. 0x80000000 is the smallest 32-bit int when read
// as signed, hence the negative length. The last argument turns each name into part of the test's
// name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    SessionState,
    BrokenChunkTest,
    testing::Values (
        BrokenChunk { "Empty", [] { return juce::MemoryBlock(); } },
        BrokenChunk { "EightBytes", [] { return juce::MemoryBlock (validChunk().getData(), 8); } },
        BrokenChunk { "NoMarker", [] { return StateChunk::make (validXml, 38, "VC1!"); } },
        BrokenChunk { "ZeroLength", [] { return StateChunk::make (validXml, 0); } },
        BrokenChunk { "NegativeLength", [] { return StateChunk::make (validXml, 0x80000000u); } },
        BrokenChunk { "UnterminatedValue", [] { return StateChunk::fromXml (R"(<savedParams selectedTrackId="other)"); } },
        BrokenChunk { "CutAfterAttribute", [] { return StateChunk::fromXml (R"(<savedParams selectedTrackId="other")"); } },
        BrokenChunk { "CutAfterOpeningQuote", [] { return StateChunk::fromXml (R"(<savedParams selectedTrackId=")"); } },
        BrokenChunk { "CutByZeroByte", [] { return zeroByteInside (R"(<savedParams selectedTrackId="other")", "/>"); } },
        BrokenChunk { "MissingEquals", [] { return StateChunk::fromXml (R"(<savedParams selectedTrackId "other"/>)"); } },
        BrokenChunk { "UnclosedElement", [] { return StateChunk::fromXml (R"(<savedParams selectedTrackId="other">)"); } },
        BrokenChunk { "IllegalCharacter", [] { return StateChunk::fromXml (R"(<savedParams selectedTrackId="other" %/>)"); } },
        BrokenChunk { "NotXml", [] { return StateChunk::fromXml ("just some text"); } },
        BrokenChunk { "OtherRoot", [] { return StateChunk::fromXml (R"(<otherParams selectedTrackId="other"/>)"); } },
        BrokenChunk { "SimilarRoot", [] { return StateChunk::fromXml (R"(<savedParameters selectedTrackId="other"/>)"); } }),
    [] (const testing::TestParamInfo<BrokenChunk>& info) { return std::string (info.param.name); });

TEST_F (SessionStateTest, StoredLengthBeyondTheDataReadsWhatIsThere)
{
    const juce::String xml = R"(<savedParams selectedTrackId="t2"/>)";

    // The text is 35 bytes long and the length claims a million. Too large a length is cut down to
    // the bytes passed in, unlike a zero or negative one, which makes the chunk invalid.
    loadState (processor, StateChunk::make (xml, 1000000));

    EXPECT_EQ (readText (state(), selectedTrackId), "t2");
}

TEST_F (SessionStateTest, ListenersAndBindingMirrorFollowARestore)
{
    // Registered before the restore on purpose: assigning to a ValueTree keeps the listeners of
    // the object assigned to, so this recorder must still hear changes made in the restored tree.
    PropertyChangeRecorder recorder (state());

    loadState (processor, StateChunk::fromXml (
                              R"(<savedParams selectedProjectId="p3" selectedVersionId="v3" selectedTrackId="t3" userAccountId="a3"/>)"));
    // The processor keeps the bound ids in a second place besides the tree, and a restore has to
    // bring that up to date too.
    const auto bound = processor.boundSelection();
    EXPECT_EQ (bound.projectId, "p3");
    EXPECT_EQ (bound.versionId, "v3");
    EXPECT_EQ (bound.trackId, "t3");
    EXPECT_EQ (bound.userAccountId, "a3");

    processor.triggerRefresh();
    EXPECT_EQ (recorder.changesOf (trigger), 1);
}

//==============================================================================
TEST_F (SessionStateTest, TriggerRefreshOnTheMessageThreadNotifiesAtOnce)
{
    PropertyChangeRecorder recorder (state());

    processor.triggerRefresh();
    // Copies the value, so the second refresh cannot change what is compared below.
    const auto first = state()[trigger];
    processor.triggerRefresh();

    EXPECT_TRUE (first.isInt64());
    // Two refreshes in direct succession need different values, because a ValueTree tells its
    // listeners nothing when a property is set to the value it already has.
    EXPECT_NE (state()[trigger], first);
    EXPECT_EQ (recorder.changesOf (trigger), 2);
}

TEST_F (SessionStateTest, RepeatedTriggerValueNotifiesNobody)
{
    PropertyChangeRecorder recorder (state());

    // Unlike triggerRefresh, setTrigger stores the value as given. The second call therefore
    // changes nothing and the count stays at one.
    processor.setTrigger (projectsDataTrigger);
    processor.setTrigger (projectsDataTrigger);

    EXPECT_EQ (state()[trigger].toString(), projectsDataTrigger);
    EXPECT_EQ (recorder.changesOf (trigger), 1);
}

TEST_F (SessionStateTest, TriggerRefreshFromAnotherThreadReachesListenersOnTheMessageThread)
{
    PropertyChangeRecorder recorder (state());

    auto worker = std::thread ([this] { processor.triggerRefresh(); });
    // Once the worker has been joined, its refresh has been asked for but the message loop has not
    // run since, so the change has to arrive through the loop below.
    worker.join();

    // Runs the loop in slices of 10 ms, for about one second at most, and stops as soon as the
    // change has arrived.
    for (int attempt = 0; attempt < 100 && recorder.changesOf (trigger) == 0; ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (recorder.changesOf (trigger), 1);
    EXPECT_TRUE (recorder.allOnMessageThread());
}

TEST (SessionStateLifetime, RefreshPostedByAnotherThreadIsDroppedOnceTheProcessorIsGone)
{
    auto processor = std::make_unique<VolsnapPluginAudioProcessor>();
    auto worker = std::thread ([&processor] { processor->triggerRefresh(); });
    worker.join();

    // The message loop has not run since the worker asked for its refresh, so the processor goes
    // while that call is still waiting in the queue.
    processor.reset();

    // Would touch the destroyed processor if the posted call were not dropped.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // There is nothing to compare; reaching this line without a crash is the result.
    SUCCEED();
}

//==============================================================================
namespace
{
    // Counts the calls and keeps the details of the latest one only. Parameter changes are
    // ignored, as these tests are about state that is no parameter.
    struct HostNotificationRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            ++calls;
            last = details;
        }

        int calls = 0;
        ChangeDetails last;
    };

    /** One stored picture in the tables, for the archive to hold. */
    void storePicture (VolsnapPluginAudioProcessor& processor, const juce::String& id)
    {
        // The order, the files and the descriptions are changed under one hold of the lock and
        // with the same id, so no other holder of the lock sees a picture that is in one table but
        // not yet in the others.
        const juce::ScopedLock lock (processor.dataLock);
        processor.pictureOrder.add (id);
        processor.pictureFiles[id] = "iVBORw0KGgo=";
        processor.pictureDescriptions[id] = "A picture";
    }
}

TEST_F (SessionStateTest, TheHostLearnsOfEveryChangeOfTheSessionThatIsNoParameter)
{
    struct Case
    {
        const char* name;
        // prepare runs before the recorder is attached, so only the notifications caused by change
        // are counted.
        std::function<void()> prepare, change;
        bool told;
    };

    // The cases share the fixture's processor and run in this order, so pictures pile up from one
    // to the next. The last case writes the same tables twice, and the second write must leave the
    // host alone.
    const Case cases[] = {
        { "the edit marker advances", [] {}, [&] { processor.markSessionChanged(); }, true },
        { "a new picture archive",
          [&] { storePicture (processor, "pic-1"); },
          [&] { processor.writePictureArchive(); },
          true },
        { "the archive gains a picture",
          [&] { storePicture (processor, "pic-2"); processor.writePictureArchive(); storePicture (processor, "pic-3"); },
          [&] { processor.writePictureArchive(); },
          true },
        { "the archive written again unchanged",
          [&] { storePicture (processor, "pic-4"); processor.writePictureArchive(); },
          [&] { processor.writePictureArchive(); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();

        HostNotificationRecorder host;
        processor.addListener (&host);
        c.change();
        // The recorder lives on the stack of this round and has to be taken off before it goes out
        // of scope.
        processor.removeListener (&host);

        // Asks only whether the host was told, not how often; the exact number of calls is checked
        // for the edit marker in the next test.
        EXPECT_EQ (host.calls > 0, c.told);

        if (c.told)
        {
            // What a VST3 wrapper turns into "the project has unsaved changes".
            EXPECT_TRUE (host.last.nonParameterStateChanged);
            EXPECT_FALSE (host.last.parameterInfoChanged);
            EXPECT_FALSE (host.last.programChanged);
            EXPECT_FALSE (host.last.latencyChanged);
        }
    }
}

TEST_F (SessionStateTest, MarkSessionChangedTellsTheHostAndAdvancesTheEditMarker)
{
    HostNotificationRecorder host;
    processor.addListener (&host);

    // A float, not a double: the sum has to pick up the same rounding as the marker for the exact
    // comparison in the loop to hold.
    float expected = 0.0f;

    for (int call = 1; call <= 10; ++call)
    {
        processor.markSessionChanged();
        expected += 0.1f;
        EXPECT_EQ (static_cast<double> (state()[dummy]), static_cast<double> (expected)) << "call " << call;
    }

    // Ten float steps of 0.1 end a little above 1. The next call then starts again at 0 and the
    // one after that gives 0.1, so the marker stays in a small range yet changes with each call
    // here.
    EXPECT_EQ (static_cast<float> (static_cast<double> (state()[dummy])), 1.0000001f);

    processor.markSessionChanged();
    EXPECT_EQ (static_cast<double> (state()[dummy]), 0.0);

    processor.markSessionChanged();
    EXPECT_EQ (static_cast<double> (state()[dummy]), static_cast<double> (0.1f));

    // Ten calls in the loop and two after it: the call that goes back to 0 tells the host as well.
    EXPECT_EQ (host.calls, 12);
    // Only what did change: the host then marks its project modified, and has no reason to
    // re-read latency, parameters or programs.
    EXPECT_FALSE (host.last.latencyChanged);
    EXPECT_FALSE (host.last.parameterInfoChanged);
    EXPECT_FALSE (host.last.programChanged);
    EXPECT_TRUE (host.last.nonParameterStateChanged);

    processor.removeListener (&host);
}

TEST_F (SessionStateTest, ClearSessionBindingBlanksTheBindingOnly)
{
    bindEverything (state(), "t1");

    // Works on whatever tree it is given, and does so whether or not a track is bound. The track
    // id is left as it was, so a caller that wants that gone too has to clear it itself.
    VolsnapPluginAudioProcessor::clearSessionBinding (state());

    for (const auto& name : { userAccountId, userId, userEmail, selectedProjectId, selectedProjectTitle,
                              selectedVersionId, selectedVersionTitle, selectedTrackTitle })
    {
        EXPECT_TRUE (state().hasProperty (name)) << name.toString();
        EXPECT_EQ (readText (state(), name), "") << name.toString();
    }

    // In the tree the index is a real int 0, not text. The texts are blanked but stay present,
    // while the two archives are removed altogether.
    EXPECT_TRUE (state()[imageIndex].isInt());
    EXPECT_EQ (static_cast<int> (state()[imageIndex]), 0);
    EXPECT_FALSE (state().hasProperty (pictures));
    EXPECT_FALSE (state().hasProperty (positions));
    EXPECT_EQ (readText (state(), selectedTrackId), "t1");
    EXPECT_TRUE (state().hasProperty (descriptions));
    EXPECT_EQ (readInt (state(), width, 0), 900);
}

TEST_F (SessionStateTest, ResetUserFallsBackToLoggedOutAndRefreshes)
{
    processor.userData = { { "email", "user@example.com" } };
    processor.setProjectsData (nlohmann::json::array ({ { { "id", "p1" } } }));
    // The status is filled with two groups of values: the login and user fields, which a reset has
    // to clear, and the connection, popup and not-found flags, which it must leave alone.
    status()["logged"] = true;
    status()["fromAnotherUser"] = true;
    status()["userAccountId"] = 7;
    status()["userId"] = "u-7";
    status()["userEmail"] = "user@example.com";
    // The opposite of the starting value, so that putting the whole starting template back would
    // be noticed.
    status()["internet"] = false;
    status()["showLoginPopup"] = true;
    status()["selectedProjectNotFound"] = true;
    PropertyChangeRecorder recorder (state());

    processor.resetUser();

    // Empty objects, not null; the projects go from an array to an object here.
    EXPECT_EQ (processor.userData, nlohmann::json::object());
    EXPECT_EQ (processor.projectsData(), nlohmann::json::object());
    EXPECT_EQ (status()["logged"], false);
    EXPECT_EQ (status()["fromAnotherUser"], false);
    EXPECT_TRUE (status()["userAccountId"].is_null());
    EXPECT_TRUE (status()["userId"].is_null());
    EXPECT_TRUE (status()["userEmail"].is_null());
    EXPECT_EQ (status()["internet"], false);
    EXPECT_EQ (status()["showLoginPopup"], true);
    EXPECT_EQ (status()["selectedProjectNotFound"], true);
    EXPECT_EQ (recorder.changesOf (trigger), 1);
}

TEST_F (SessionStateTest, OpenLoginPopupRaisesTheFlagAndRefreshes)
{
    PropertyChangeRecorder recorder (state());

    processor.openLoginPopup();

    EXPECT_EQ (status()["showLoginPopup"], true);
    EXPECT_EQ (status()["logged"], false);
    EXPECT_EQ (recorder.changesOf (trigger), 1);
}

//==============================================================================
namespace
{
    /** Notes whether every change of the tree came from a thread that had the message thread's data to itself. */
    struct AccessChecker : juce::ValueTree::Listener
    {
        // One change made without exclusive access turns the flag false for good. The JUCE call is
        // true on the message thread itself and on a thread that holds the message manager's lock,
        // so a host thread may change the tree if it has taken that lock.
        void check() { allExclusive = allExclusive && juce::MessageManager::existsAndIsLockedByCurrentThread(); }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { check(); }
        // A restore swaps the whole tree and is reported as a redirect, not as property changes,
        // so both callbacks are needed.
        void valueTreeRedirected (juce::ValueTree&) override { check(); }

        // Atomic because the callbacks run on whichever thread makes the change.
        std::atomic<bool> allExclusive { true };
    };
}

// On Linux a VST3 host constructs, saves, restores and destroys the plug-in from its own
// thread while JUCE's message thread runs inside the plug-in.
TEST (SessionStateHostThread, HostCallsFromAnotherThreadNeverRunAlongsideTheMessageThread)
{
    // Declared before the processor and thus destroyed after it, since the tree still has this
    // listener when the processor goes.
    AccessChecker checker;
    std::unique_ptr<VolsnapPluginAudioProcessor> processor;
    juce::MemoryBlock saved;
    // Hands control back and forth: 1, the processor exists; 2, the checker is attached and the
    // host may start its rounds; 3, the rounds are over and destruction begins; 4, the processor
    // is gone.
    std::atomic<int> step { 0 };

    std::thread host ([&] {
        processor = std::make_unique<VolsnapPluginAudioProcessor>();
        step = 1;

        while (step != 2)
            juce::Thread::sleep (1);

        for (int round = 0; round < 20; ++round)
        {
            // What was just saved is what gets restored, so the rounds put the tree through the
            // swap again and again without needing a fixed content.
            processor->getStateInformation (saved);
            processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        }

        // Set before the destruction, so the message thread starts no further refresh on a
        // processor that is about to go.
        step = 3;
        processor.reset();
        step = 4;
    });

    // Pumps messages while it waits, so a constructor that needs the message thread to answer can
    // finish.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return step == 1; }));
    processor->valueTreeState.state.addListener (&checker);
    processor->valueTreeState.state.setProperty (SessionProperties::selectedTrackId, "t1", nullptr);
    step = 2;

    // Meanwhile the message thread keeps changing the tree, as posted refreshes do.
    // The destructor waits for the message thread to be back in its loop, so a refresh
    // started while step was 2 always ends before the processor goes.
    while (step != 4)
    {
        if (step == 2)
            processor->triggerRefresh();

        // The loop has to keep running in step 3 as well, since the destructor on the host's
        // thread waits for the message thread to be back in it.
        pumpMessagesFor (1);
    }

    host.join();
    EXPECT_TRUE (checker.allExclusive);
    EXPECT_GT (saved.getSize(), 0u);
}

//==============================================================================
namespace
{
    /** Runs a host's call on a thread of its own while the message thread waits for that
        thread, as a host's UI thread may wait for its worker; true when the call returned
        while the message thread was held. A call that did not then gets the message loop
        until it returns, so that a test fails rather than hangs. */
    bool returnsWhileTheMessageThreadWaits (const std::function<void()>& call)
    {
        constexpr std::chrono::seconds hangBound { 5 };
        std::promise<void> returned;
        auto future = returned.get_future();
        std::thread host ([&] {
            call();
            returned.set_value();
        });

        // A plain wait that runs no message loop: this is what holds the message thread. A call
        // that needs that thread cannot finish here and uses up the five seconds.
        const auto inTime = future.wait_for (hangBound) == std::future_status::ready;
        pumpMessagesUntil ([&] { return future.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
        // The join also makes it sound that the thread refers to the call and the promise by
        // reference, as neither goes out of scope before the thread has ended.
        host.join();
        return inTime;
    }

    juce::MemoryBlock chunkBoundTo (const juce::String& trackId)
    {
        // The id goes into the XML as it is, without escaping, so it must hold no quotes, angle
        // brackets or ampersands. No archive is included, so one found after a restore must stem
        // from the earlier state.
        return StateChunk::fromXml ("<savedParams selectedProjectId=\"p2\" selectedVersionId=\"v2\" selectedTrackId=\""
                                    + trackId + "\" imageIndex=\"3\"/>");
    }

    /** The track a chunk is bound to; empty when it holds no state. */
    juce::String trackIdIn (const juce::MemoryBlock& chunk)
    {
        const auto element = StateChunk::element (chunk);
        return element != nullptr ? element->getStringAttribute (selectedTrackId) : juce::String();
    }

    /** The bound track of each state the live tree took, in order. */
    struct RestoredTracks : juce::ValueTree::Listener
    {
        // Holds a reference to the tree and takes itself off in its destructor, so the tree has to
        // outlive it. The tests declare the processor first for that reason.
        explicit RestoredTracks (juce::ValueTree& treeToWatch) :
            tree (treeToWatch) { tree.addListener (this); }
        ~RestoredTracks() override { tree.removeListener (this); }

        // One entry for each tree swapped in. Changes of single properties add nothing, so the
        // list shows how many states were taken and in which order.
        void valueTreeRedirected (juce::ValueTree& redirected) override { ids.add (readText (redirected, selectedTrackId)); }

        juce::ValueTree& tree;
        juce::StringArray ids;
    };
}

TEST_F (SessionStateTest, AnotherThreadReadsTheLatestStateWhileTheMessageThreadWaitsForIt)
{
    bindEverything (state(), "t-latest");
    // Two late changes of different kinds, a new value and a removed property, which a copy made
    // any earlier would miss.
    state().setProperty (imageIndex, 7, nullptr);
    state().removeProperty (descriptions, nullptr);

    juce::MemoryBlock chunk;
    EXPECT_TRUE (returnsWhileTheMessageThreadWaits ([&] { processor.getStateInformation (chunk); }));

    // The save on the message thread comes second and serves as the yardstick, byte for byte.
    EXPECT_EQ (chunk, saveState (processor)) << "the same bytes as the message thread saves";
}

TEST_F (SessionStateTest, AnotherThreadReadsBackTheStateItSetAtOnceAndTheSessionTakesIt)
{
    bindEverything (state(), "t-old");

    juce::MemoryBlock readBack;
    EXPECT_TRUE (returnsWhileTheMessageThreadWaits ([&] {
        // Setting and reading happen in one blocked call, so the read has to be answered from the
        // state just set, before the message thread can have run its loop.
        loadState (processor, chunkBoundTo ("t-new"));
        processor.getStateInformation (readBack);
    }));

    const auto element = StateChunk::element (readBack);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute (selectedTrackId), "t-new");
    EXPECT_EQ (element->getIntAttribute (imageIndex), 3);
    EXPECT_FALSE (element->hasAttribute (pictures)) << "nothing of the state it replaced";

    // The live tree follows only afterwards, so the test runs the message loop until the new track
    // shows up, and then checks that the bound ids have followed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return readText (state(), selectedTrackId) == "t-new"; }));
    EXPECT_EQ (processor.boundSelection().trackId, "t-new");
}

TEST_F (SessionStateTest, ManyStatesSetFromAnotherThreadWhileTheMessageThreadIsHeldEndInOneTakingTheLast)
{
    // A host that sets states faster than the message thread takes them: each state it sets
    // is what it reads back at once, and the live tree then takes the last one only; nothing
    // a later state replaced waits for the message thread, and no state comes after a later one.
    struct Case
    {
        const char* name;
        // Runs after the host's thread has finished and before the loop is pumped, so it gets in
        // ahead of the work posted by the sets.
        std::function<void (VolsnapPluginAudioProcessor&)> thenOnTheMessageThread;
        // The states the live tree should have taken, in order; live is the track it should end
        // with.
        juce::StringArray taken;
        juce::String live;
    };

    // The states run from "t0" to "t999", so "t999" is the only one of them the live tree should
    // ever take.
    constexpr int states = 1000;
    const auto last = "t" + juce::String (states - 1);
    const Case cases[] = {
        { "the posted work takes it", [] (VolsnapPluginAudioProcessor&) {}, { last }, last },
        { "the message thread's own save takes it first",
          [&] (VolsnapPluginAudioProcessor& p) { EXPECT_EQ (trackIdIn (saveState (p)), last); },
          { last },
          last },
        { "the message thread's own restore takes it first, and then its own",
          [] (VolsnapPluginAudioProcessor& p) { loadState (p, chunkBoundTo ("t-own")); },
          { last, "t-own" },
          "t-own" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VolsnapPluginAudioProcessor instance;
        RestoredTracks restored (instance.valueTreeState.state);
        // Written by the host's thread and read only after that has been joined, so a plain int
        // will do.
        int readBackAsSet = 0;

        EXPECT_TRUE (returnsWhileTheMessageThreadWaits ([&] {
            for (int i = 0; i < states; ++i)
            {
                const auto track = "t" + juce::String (i);
                loadState (instance, chunkBoundTo (track));
                juce::MemoryBlock readBack;
                instance.getStateInformation (readBack);
                // Counting the matches gives one check below in place of a thousand separate
                // failures.
                readBackAsSet += trackIdIn (readBack) == track ? 1 : 0;
            }
        }));

        EXPECT_EQ (readBackAsSet, states);
        c.thenOnTheMessageThread (instance);
        // Gives the posted work time to run. In the second and third case its state has been taken
        // already, so it must add nothing to the list.
        pumpMessagesFor (50);
        // Joined into one string, so a failure prints the two sequences in full.
        EXPECT_EQ (restored.ids.joinIntoString (" ").toStdString(), c.taken.joinIntoString (" ").toStdString());
        EXPECT_EQ (readText (instance.valueTreeState.state, selectedTrackId), c.live);
    }
}

TEST_F (SessionStateTest, AStateSetFromAnotherThreadWhileTheLastIsOnItsWayIsTakenAfterIt)
{
    struct Case
    {
        const char* name;
        bool whileTheLiveTreeTakesTheFirst; ///< false: after the message thread's own save took the first
    };

    const Case cases[] = { { "set while the live tree takes the first", true },
                           { "set after the message thread's own save took the first, its post still on its way", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VolsnapPluginAudioProcessor instance;
        RestoredTracks restored (instance.valueTreeState.state);
        juce::String readWhileTaking;

        // Blocks the message thread until the second state has been set and read back. If either
        // call waited for the message thread, the join would not return.
        auto setSecondFromAnotherThread = [&] {
            std::thread host ([&] {
                loadState (instance, chunkBoundTo ("t-second"));
                juce::MemoryBlock readBack;
                instance.getStateInformation (readBack);
                readWhileTaking = trackIdIn (readBack);
            });
            host.join();
        };

        struct WhenTaken : juce::ValueTree::Listener
        {
            std::function<void()> action;
            void valueTreeRedirected (juce::ValueTree&) override
            {
                // Empties the action before running it, so the swap to the second state does not
                // set that state once more. The local copy keeps the function alive while it runs.
                if (auto once = std::exchange (action, nullptr))
                    once();
            }
        } whenTaken;

        if (c.whileTheLiveTreeTakesTheFirst)
        {
            whenTaken.action = setSecondFromAnotherThread;
            instance.valueTreeState.state.addListener (&whenTaken);
        }

        // This only leaves the first state pending. In the first case the live tree takes it when
        // the loop is pumped below, and the listener then sets the second state in the middle of
        // that.
        EXPECT_TRUE (returnsWhileTheMessageThreadWaits ([&] { loadState (instance, chunkBoundTo ("t-first")); }));

        if (! c.whileTheLiveTreeTakesTheFirst)
        {
            // Takes the first state ahead of its posted call. The second is then set while that
            // call is still in the queue, and must be neither lost nor taken twice.
            saveState (instance);
            EXPECT_TRUE (returnsWhileTheMessageThreadWaits (setSecondFromAnotherThread));
        }

        // Waits for two swaps, so a second state that got stuck behind the first one's call would
        // fail here.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return restored.ids.size() >= 2; }));
        instance.valueTreeState.state.removeListener (&whenTaken);
        EXPECT_EQ (readWhileTaking, "t-second");
        EXPECT_EQ (restored.ids.joinIntoString (" ").toStdString(), "t-first t-second");
        EXPECT_EQ (readText (instance.valueTreeState.state, selectedTrackId), "t-second");
    }
}

//==============================================================================
TEST (SessionPropertyNumbers, AnyValueReadsAsAnIntWithinTheIntRange)
{
    constexpr auto largest = std::numeric_limits<int>::max();
    constexpr auto smallest = std::numeric_limits<int>::min();

    struct Case
    {
        const char* name;
        juce::var value;
        int read;
    };

    // The expected values show the rules: blanks in front are skipped, text behind a number is
    // ignored, fractions are cut towards zero (-2.9 gives -2), and what lies outside the int range
    // stops at its nearer end. So 2147483648 reads as 2147483647, and so does 2 to the power of
    // 40.
    const Case cases[] {
        { "absent", juce::var(), 42 },
        { "int", 7, 7 },
        { "text", "12", 12 },
        { "largest int as text", "2147483647", largest },
        { "one past the largest int", "2147483648", largest },
        { "far past the int range", "99999999999999999999999999", largest },
        { "smallest int as text", "-2147483648", smallest },
        { "far below the int range", "-99999999999999999999999999", smallest },
        { "leading blanks", "  -3", -3 },
        { "trailing text", "5 pictures", 5 },
        { "fraction as text", "2.9", 2 },
        { "no number", "many", 0 },
        { "empty text", "", 0 },
        { "64-bit beyond the int range", juce::int64 (1) << 40, largest },
        { "64-bit below the int range", -(juce::int64 (1) << 40), smallest },
        { "fraction", -2.9, -2 },
        { "huge double", 1.0e300, largest },
        { "infinity", -std::numeric_limits<double>::infinity(), smallest },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 0 },
        { "true", true, 1 },
    };

    for (const auto& check : cases)
    {
        juce::ValueTree tree ("t");

        // A void value stands for a property that is not there. Only that case gets the fallback
        // 42; text without a number is present and reads as 0.
        if (! check.value.isVoid())
            tree.setProperty (imageIndex, check.value, nullptr);

        EXPECT_EQ (readInt (tree, imageIndex, 42), check.read) << check.name;
    }
}
