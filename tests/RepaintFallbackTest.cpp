#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "ui/RepaintFallback.h"

#include <cstdlib>
#include <iostream>

// A window's repaints reach the screen whether or not the display sends refresh signals. On
// Linux JUCE sends them from a timer of its own and the fallback stays off; under Wine 8 none
// ever come (the wait for them fails at once) and the fallback paints in their place. The same
// cases run in both (volsnap_tests, and volsnap_windows_unit_tests under Wine).

namespace
{
    // A generous bound against hangs, not a speed requirement.
    constexpr int limitMs = 10000;

    constexpr int repaintRounds = 3;

    /** Longer than the fallback watches a window before it stands in for the signal. */
    constexpr int watchMs = RepaintFallback::checkIntervalMs * (RepaintFallback::checksBeforeFallback + 2);

    /** A window that counts its paints, watched by a fallback of its own. */
    class CountedWindow : public juce::Component
    {
    public:
        CountedWindow() { setSize (240, 160); }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkslategrey);
        }

        int paints = 0;
        RepaintFallback fallback { *this };
    };

    class RepaintFallbackTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
#if JUCE_LINUX
            if (std::getenv ("DISPLAY") == nullptr)
                GTEST_SKIP() << "needs an X display (scripts/with-display)";
#endif
        }

        void TearDown() override { window.removeFromDesktop(); }

        /** Puts the window on screen; true once the fallback has decided: a refresh signal
            came, or it stands in for one. */
        bool openAndLetTheFallbackDecide()
        {
            window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            window.setVisible (true);
            return pumpMessagesUntil ([&] { return window.fallback.refreshSignalsSeen() > 0 || window.fallback.isEngaged(); },
                                      limitMs);
        }

        /** What the display gave, for the test's log (under Wine: no signal, the fallback on). */
        void report()
        {
            const auto signals = window.fallback.refreshSignalsSeen();
            const auto engaged = window.fallback.isEngaged();
            RecordProperty ("refreshSignals", signals);
            RecordProperty ("fallbackEngaged", engaged ? "yes" : "no");
            std::cout << "Refresh signals seen: " << signals << "; fallback " << (engaged ? "engaged" : "off") << std::endl;
        }

        CountedWindow window;
    };
}

TEST_F (RepaintFallbackTest, AComponentWithoutAWindowIsNotWatched)
{
    pumpMessagesFor (watchMs);
    EXPECT_FALSE (window.fallback.isEngaged());
    EXPECT_EQ (window.paints, 0);
}

TEST_F (RepaintFallbackTest, EveryRepaintOfAWindowOnScreenReachesItsPaint)
{
    ASSERT_TRUE (openAndLetTheFallbackDecide()) << "neither a refresh signal nor the fallback";
    report();

    for (int round = 0; round < repaintRounds; ++round)
    {
        const auto before = window.paints;
        window.repaint();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return window.paints > before; }, limitMs)) << "round " << round;
    }

    // It stands in only for a signal that never came.
    EXPECT_EQ (window.fallback.isEngaged(), window.fallback.refreshSignalsSeen() == 0);
}

TEST_F (RepaintFallbackTest, AWindowTakenOffTheScreenStopsItAndOneBackIsWatchedAfresh)
{
    ASSERT_TRUE (openAndLetTheFallbackDecide());
    window.removeFromDesktop();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! window.fallback.isEngaged(); }, limitMs));

    ASSERT_TRUE (openAndLetTheFallbackDecide());
    report();
    const auto before = window.paints;
    window.repaint();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window.paints > before; }, limitMs));
}

#if JUCE_LINUX
TEST_F (RepaintFallbackTest, OnLinuxTheSignalArrivesAndTheFallbackNeverStarts)
{
    ASSERT_TRUE (openAndLetTheFallbackDecide());
    pumpMessagesFor (watchMs);

    EXPECT_GT (window.fallback.refreshSignalsSeen(), 0);
    EXPECT_FALSE (window.fallback.isEngaged());
}
#endif
