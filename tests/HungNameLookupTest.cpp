#include "helpers/ComponentTesting.h"
#include "helpers/HangingNameLookup.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/SavedEnvironment.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"
#include "ui/QrCodePopupComponent.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <functional>
#include <optional>

#if JUCE_LINUX

namespace
{
    // Far longer than any bound below: nothing that waits for a lookup passes for quick.
    constexpr int lookupHangMs = 20000;

    // A hang check, not a speed requirement (the stall benchmark measures the times).
    constexpr int hangBoundMs = 5000;

    constexpr int numPictures = 3;

    /**
        Instances whose requests go to a host whose name lookup hangs, as on a network whose
        name server does not answer, beside instances that talk to the reference service.
    */
    class HungNameLookupTest : public ProcessorTest
    {
    protected:
        HungNameLookupTest() { HangingNameLookup::setHangMs (lookupHangMs); }

        static constexpr const char* hungTrack = "hung";
        static constexpr const char* nearTrack = "near";

        /** Gives the processor a projects document with a track whose files lie on the hanging
            host and one whose files the service serves, each time under new addresses, so no
            cache has them yet. */
        void prepare (VolsnapPluginAudioProcessor& processor)
        {
            ++round;
            auto hungItems = nlohmann::json::object();
            auto nearItems = nlohmann::json::object();

            for (int i = 0; i < numPictures; ++i)
            {
                const auto name = std::to_string (round) + "-" + std::to_string (i);
                const auto hung = HangingNameLookup::address ("/files/" + name + ".png");
                const auto near = service().addPictureFile (name + ".png", ReferenceService::makePng (4, 3, 0x102030u * static_cast<unsigned int> (i + 1)), "image/png");
                hungItems["h" + name] = item ("h" + name, i, hung);
                nearItems["n" + name] = item ("n" + name, i, near);
            }

            nlohmann::json tracks { { hungTrack, { { "title", "Hung" }, { "items", hungItems } } },
                                    { nearTrack, { { "title", "Near" }, { "items", nearItems } } } };
            nlohmann::json document { { "projects", { { "p", { { "title", "P" }, { "versions", { { "v", { { "title", "V" }, { "tracks", tracks } } } } } } } } } };

            const juce::ScopedLock lock (processor.dataLock);
            processor.setProjectsData (std::move (document));
        }

        /** Binds the processor to the track and starts fetching its pictures. */
        static void bind (VolsnapPluginAudioProcessor& processor, const juce::String& track)
        {
            auto& state = processor.valueTreeState.state;
            state.setProperty (SessionProperties::selectedProjectId, "p", nullptr);
            state.setProperty (SessionProperties::selectedVersionId, "v", nullptr);
            state.setProperty (SessionProperties::selectedTrackId, track, nullptr);
            processor.refreshPictures();
        }

        /** Binds the processor to the hung track and asks for two full-size pictures too, as
            a user stepping through the gallery does, and waits until the downloads hold both
            threads of the shared picture pool and the lookup of the host hangs (curl's other
            transfers to the host wait for it). */
        void fetchFromTheHungHost (VolsnapPluginAudioProcessor& processor)
        {
            const auto started = HangingNameLookup::numStarted();
            prepare (processor);
            bind (processor, hungTrack);
            processor.requestFullSizePicture ("h" + juce::String (round) + "-0");
            processor.requestFullSizePicture ("h" + juce::String (round) + "-1");
            ASSERT_TRUE (pumpMessagesUntil ([&] {
                return HangingNameLookup::numStarted() > started && processor.picturePool.getNamesOfAllJobs (true).size() == 2;
            }));
        }

        /** How long the action took, in milliseconds. */
        static double timeOf (const std::function<void()>& action)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            action();
            return juce::Time::getMillisecondCounterHiRes() - start;
        }

        /** Whether the processor, bound now to a track the service serves, gets its pictures
            while the lookups still hang. */
        bool getsPicturesMeanwhile (VolsnapPluginAudioProcessor& processor)
        {
            prepare (processor);
            bind (processor, nearTrack);
            return pumpMessagesUntil ([&] { return processor.numPicturesWithImage() == numPictures; }, hangBoundMs);
        }

        /** Every request to the service hangs in its lookup from now on, the syncs' and
            the login code's among them. */
        void hangEveryServiceRequest()
        {
            savedAddress.emplace (std::initializer_list<const char*> { "VOLSNAP_SERVICE_URL" });
            setenv ("VOLSNAP_SERVICE_URL", HangingNameLookup::address ("").c_str(), 1);
        }

    private:
        static nlohmann::json item (const std::string& id, int index, const std::string& address)
        {
            return { { "id", id }, { "type", "picture" }, { "position", index + 1 }, { "description", nullptr }, { "inserted_at", "2024-03-05T14:07:09.000Z" }, { "url", { { "plugin", address }, { "full", address } } } };
        }

        int round = 0;
        std::optional<SavedEnvironment> savedAddress;
    };
}

TEST_F (HungNameLookupTest, CancellingReturnsAtOnceAndOtherInstancesGoOn)
{
    struct Case
    {
        const char* name;
        std::function<void (VolsnapPluginAudioProcessor&)> cancel;
        bool instanceStays;
    };

    const Case cases[] = {
        { "rebinding to another track", [] (auto& processor) { bind (processor, nearTrack); }, true },
        { "clearing the pictures", [] (auto& processor) { processor.clearPictures(); }, true },
        { "closing the instance",
          [this] (auto& processor) { processors.erase (std::find_if (processors.begin(), processors.end(), [&] (auto& p) { return p.get() == &processor; })); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& other = makeProcessor();
        auto& hung = makeProcessor();
        fetchFromTheHungHost (hung);

        EXPECT_LT (timeOf ([&] { c.cancel (hung); }), hangBoundMs);

        if (c.instanceStays)
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return hung.picturePool.getNumJobs() == 0; }, hangBoundMs)) << "its downloads end";
        }

        EXPECT_TRUE (getsPicturesMeanwhile (other));
        EXPECT_GT (HangingNameLookup::numHanging(), 0) << "all of it happened while the lookups hung";
        processors.clear();
    }
}

TEST_F (HungNameLookupTest, ClosingTheLoginPopupReturnsAtOnceAndEndsItsRequest)
{
    hangEveryServiceRequest();

    auto& processor = makeProcessor();
    auto editor = std::make_unique<VolsnapPluginAudioProcessorEditor> (processor);
    const auto started = HangingNameLookup::numStarted();
    processor.openLoginPopup();
    ComponentTesting::settle (*editor);

    auto* popup = ComponentTesting::findChild<QrCodePopupComponent> (*editor);
    ASSERT_NE (popup, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return popup->isRequestingCode() && HangingNameLookup::numStarted() > started; }));

    EXPECT_LT (timeOf ([&] { popup->close(); }), hangBoundMs);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.requestPool.getNumJobs() == 0; }, hangBoundMs));
    EXPECT_GT (HangingNameLookup::numHanging(), 0);

    editor.reset();
}

TEST_F (HungNameLookupTest, TheLastInstanceGoesAtOnceAndLeavesNoThreadOfOursBehind)
{
    // The service starts its threads as it begins to serve: once it has answered, it has them all.
    ASSERT_EQ (ApiRequest().get (serviceUrl ("/plugin-download")).execute().status, 200);
    hangEveryServiceRequest();

    // JUCE's own timer thread starts with the first instance's timer, once the message loop
    // runs, and stays with JUCE.
    makeProcessor();
    processors.clear();
    pumpMessagesFor (50);

    const auto threadsBefore = HangingNameLookup::numThreadsOutsideLookups();
    auto& processor = makeProcessor();
    fetchFromTheHungHost (processor);

    EXPECT_LT (timeOf ([&] { processors.clear(); }), hangBoundMs);

    // Whatever is left is a lookup curl let go of: it ends in the C library, by itself.
    EXPECT_LE (HangingNameLookup::numThreadsOutsideLookups(), threadsBefore);
    EXPECT_GT (HangingNameLookup::numHanging(), 0);
}

#endif
