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

    /** What the Standalone window adds to its editor, on Linux without a window manager and
        under Wine alike: the border (4 pixels a side) and title bar (26) JUCE draws itself,
        and the notification bar (30) JUCE's Standalone shows above an effect's editor while
        its input is muted. */
    constexpr int frameWidth = 8;
    constexpr int frameHeight = 64;

    /** A density of the screen, and the scale JUCE makes of it. */
    struct Density
    {
        int dotsPerInch;
        double scale;
    };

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

    /** Starts the Standalone program (tests/display/standalone-window) on a 1280 × 1024
        screen at each density, and checks that its whole window lies on the screen, with the
        editor at the size its display holds (the first size where it fits) at the display's
        scale: the scale reached the window, and nothing else did. JUCE rounds the window's
        pixels its own way, at most one pixel off ours. */
    void expectTheWindowOnTheScreen (const juce::String& program, std::initializer_list<Density> densities)
    {
        const ClosedLoopbackPort noService;
        const juce::Rectangle<int> screen (screenWidth, screenHeight);
        const juce::Rectangle<int> minimumSize (VolsnapPluginAudioProcessorEditor::minimumWidth,
                                                VolsnapPluginAudioProcessorEditor::minimumHeight);
        const juce::Rectangle<int> firstSize (VolsnapPluginAudioProcessorEditor::defaultWidth,
                                              VolsnapPluginAudioProcessorEditor::defaultHeight);

        for (const auto& density : densities)
        {
            SCOPED_TRACE (juce::String (density.dotsPerInch) + " dpi");
            const auto result = TimedProcess::run ({ VOLSNAP_STANDALONE_WINDOW, program, juce::String (screenWidth), juce::String (screenHeight),
                                                     juce::String (density.dotsPerInch), noService.url() },
                                                   windowLimitMs);
            ASSERT_TRUE (result.succeeded()) << result.describe ("The Standalone program's window");
            const auto window = windowIn (result.output);
            ASSERT_TRUE (window.has_value()) << result.output;

            EXPECT_TRUE (screen.contains (*window)) << "window " << window->toString();

            const auto usableArea = (screen.toDouble() / density.scale).toNearestInt();
            const auto editor = EditorSizeLimit (usableArea, 1.0f, minimumSize).sizeFor (firstSize);
            EXPECT_NEAR (window->getWidth(), (editor.getWidth() + frameWidth) * density.scale, 1.0);
            EXPECT_NEAR (window->getHeight(), (editor.getHeight() + frameHeight) * density.scale, 1.0);
        }
    }

    bool canRunVirtualDisplays()
    {
        return std::system ("command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null") == 0;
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
    if (! canRunVirtualDisplays())
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/setup installs them)";

    expectTheWindowOnTheScreen (VOLSNAP_STANDALONE, { { 96, 1.0 }, { 144, 1.0 }, { 192, 2.0 } });
}

/*  The Windows Standalone program under Wine, where the density is Wine's LogPixels and JUCE
    scales by it exactly: at 144 dpi (150 %) the first size used to make a window of
    1287 × 1071 placed at y = -19. CTest runs this as Windows.StandaloneDisplayScale, with the
    cross build's program and the Wine prefix in the environment. */
TEST (StandaloneUnderWine, ItsWholeWindowLiesOnA1280By1024ScreenAtEachScale)
{
    const auto* program = std::getenv ("VOLSNAP_WINDOWS_STANDALONE");

    if (program == nullptr || std::getenv ("VOLSNAP_WINE_PREFIX") == nullptr)
        GTEST_SKIP() << "needs VOLSNAP_WINDOWS_STANDALONE and VOLSNAP_WINE_PREFIX (CTest's Windows.StandaloneDisplayScale)";

    if (! canRunVirtualDisplays() || std::system ("command -v wine >/dev/null") != 0)
        GTEST_SKIP() << "needs Wine, Xvfb and xwininfo (scripts/build-windows --tests installs Wine)";

    expectTheWindowOnTheScreen (program, { { 96, 1.0 }, { 144, 1.5 }, { 192, 2.0 } });
}
