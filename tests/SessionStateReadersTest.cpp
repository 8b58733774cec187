#include <gtest/gtest.h>

#include "helpers/AllocationTrap.h"
#include "helpers/StateChunk.h"
#include "model/SessionProperties.h"
#include "plugin/VolsnapPluginAudioProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

// A host thread writing the session out while the message thread goes on changing it.

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::seconds hangBound { 5 };

    /** Waits, allocating nothing, until the flag is set; false when the bound passed first. */
    bool waitFor (const std::atomic<bool>& flag)
    {
        const auto giveUp = Clock::now() + hangBound;

        while (! flag)
        {
            if (Clock::now() > giveUp)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }
}

TEST (SessionStateReaders, AHostThreadWritingTheStateOutHoldsUpNoChangeOfTheMessageThread)
{
    if (! AllocationTrap::isAvailable())
        GTEST_SKIP() << "allocations cannot be trapped in sanitizer builds";

    using namespace SessionProperties;
    constexpr size_t archiveBytes = 8 * 1024 * 1024;
    juce::MemoryBlock archive (archiveBytes);

    for (size_t i = 0; i < archiveBytes; ++i)
        archive[i] = static_cast<char> (i * 7);

    VolsnapPluginAudioProcessor processor;
    auto& state = processor.valueTreeState.state;
    state.setProperty (selectedTrackId, "t1", nullptr);
    state.setProperty (pictures, archive, nullptr);
    state.setProperty (imageIndex, 1, nullptr);

    // The host's thread stops in the midst of its first allocation as large as half the
    // archive (a copy of the archive, or the chunk's text), whatever it holds then.
    std::atomic<bool> readerHeld { false }, released { false }, readerGaveUp { false };
    juce::MemoryBlock chunk;
    std::thread host ([&] {
        const AllocationTrap trap (archiveBytes / 2, [&] {
            readerHeld = true;
            readerGaveUp = ! waitFor (released);
        });
        processor.getStateInformation (chunk);
    });

    EXPECT_TRUE (waitFor (readerHeld));
    state.setProperty (imageIndex, 2, nullptr);
    state.setProperty (selectedTrackTitle, "changed meanwhile", nullptr);
    const bool changedWhileTheReaderWasHeld = readerHeld && ! readerGaveUp;
    released = true;
    host.join();

    EXPECT_TRUE (changedWhileTheReaderWasHeld) << "the message thread's change waited for the host's thread";

    // The host's chunk is the state as it stood when it asked, whole.
    const auto written = StateChunk::element (chunk);
    ASSERT_NE (written, nullptr);
    const auto restored = juce::ValueTree::fromXml (*written);
    EXPECT_EQ (readText (restored, imageIndex), "1");
    EXPECT_FALSE (restored.hasProperty (selectedTrackTitle));
    ASSERT_NE (restored.getProperty (pictures).getBinaryData(), nullptr);
    EXPECT_TRUE (*restored.getProperty (pictures).getBinaryData() == archive);

    // And the next one asked for holds the change.
    juce::MemoryBlock later;
    std::thread ([&] { processor.getStateInformation (later); }).join();
    const auto next = StateChunk::element (later);
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->getStringAttribute (imageIndex), "2");
    EXPECT_EQ (next->getStringAttribute (selectedTrackTitle), "changed meanwhile");
}
