#include <gtest/gtest.h>

#include "helpers/ClosedLoopbackPort.h"
#include "helpers/JucePrinters.h"
#include "helpers/TimedProcess.h"
#include "ui/EditorSizeLimit.h"
#include "ui/VolsnapPluginAudioProcessorEditor.h"

#include <cstdlib>
#include <optional>

namespace
{
    constexpr int screenWidth = 1280;
    constexpr int screenHeight = 1024;

    /** Generous against a loaded machine; the window shows within a second or two. */
    constexpr int windowLimitMs = 120000;

    /** What the Standalone window adds to its editor on a display without a window manager:
        JUCE's own border (4 pixels a side) and title bar (26), and the notification bar (30)
        JUCE's Standalone shows above an effect's editor while its input is muted. */
    constexpr int frameWidth = 8;
    constexpr int frameHeight = 64;

    /** The window's bounds from the script's "window X Y WIDTH HEIGHT" line. */
    std::optional<juce::Rectangle<int>> windowIn (const juce::String& output)
    {
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            const auto words = juce::StringArray::fromTokens (line, false);

            if (words.size() == 5 && words[0] == "window")
                return juce::Rectangle<int> (words[1].getIntValue(), words[2].getIntValue(), words[3].getIntValue(), words[4].getIntValue());
        }

        return std::nullopt;
    }
}

/*  The Standalone program as a user starts it for the first time, on a 1280 × 1024 screen
    at three densities. JUCE 7.0.5 gives a Linux Standalone program the display's dots per
    inch divided by 96 and rounded as its scale (tests/display/standalone-window says where
    else it would look): 96 and 144 dpi give 1 (Xvfb's millimetres give back 143.8 dpi),
    192 gives 2. At 2, the first size with its title bar would be 1716 × 1428 screen pixels,
    placed at (-212, -196). */
TEST (StandaloneOnDisplay, ItsWholeWindowLiesOnA1280By1024ScreenAtEachDensity)
{
    if (std::system ("command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null") != 0)
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/setup installs them)";

    struct Case
    {
        int dotsPerInch;
        double scale;
    };

    const Case cases[] = { { 96, 1.0 }, { 144, 1.0 }, { 192, 2.0 } };

    const ClosedLoopbackPort noService;
    const juce::Rectangle<int> screen (screenWidth, screenHeight);
    const juce::Rectangle<int> minimumSize (VolsnapPluginAudioProcessorEditor::minimumWidth,
                                            VolsnapPluginAudioProcessorEditor::minimumHeight);
    const juce::Rectangle<int> firstSize (VolsnapPluginAudioProcessorEditor::defaultWidth,
                                          VolsnapPluginAudioProcessorEditor::defaultHeight);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dotsPerInch) + " dpi");
        const auto result = TimedProcess::run ({ VOLSNAP_STANDALONE_WINDOW, VOLSNAP_STANDALONE, juce::String (screenWidth),
                                                 juce::String (screenHeight), juce::String (c.dotsPerInch), noService.url() },
                                               windowLimitMs);
        ASSERT_TRUE (result.succeeded()) << result.describe ("The Standalone program's window");
        const auto window = windowIn (result.output);
        ASSERT_TRUE (window.has_value()) << result.output;

        EXPECT_TRUE (screen.contains (*window)) << "window " << window->toString();

        // The editor at the size its display holds (the first size where it fits), in JUCE's
        // pixels at the display's scale: the scale reached the window, and nothing else did.
        const auto usableArea = (screen.toDouble() / c.scale).toNearestInt();
        const auto editor = EditorSizeLimit (usableArea, 1.0f, minimumSize).sizeFor (firstSize);
        EXPECT_EQ (window->getWidth(), juce::roundToInt ((editor.getWidth() + frameWidth) * c.scale));
        EXPECT_EQ (window->getHeight(), juce::roundToInt ((editor.getHeight() + frameHeight) * c.scale));
    }
}
