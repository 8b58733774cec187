#include <gtest/gtest.h>

#include "helpers/OnScreenEditor.h"

// The editor on a Linux display: JUCE's own timer gives its window the refresh signal, so the
// fallback that stands in for a missing one (under Wine 8) never starts, and the window
// repaints exactly as JUCE has it.

namespace
{
    // A generous bound against hangs, not a speed requirement.
    constexpr int signalLimitMs = 10000;

    /** Longer than the fallback watches a window before it stands in for the signal. */
    constexpr int watchMs = RepaintFallback::checkIntervalMs * (RepaintFallback::checksBeforeFallback + 2);

    using EditorRepaintTest = OnScreenEditorTest;
}

TEST_F (EditorRepaintTest, OnScreenTheDisplaysSignalArrivesAndTheFallbackNeverStarts)
{
    openWindow();
    const auto& fallback = editor->repaintFallback();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return fallback.refreshSignalsSeen() > 0; }, signalLimitMs))
        << "no refresh signal reached the editor's window";
    pumpMessagesFor (watchMs);
    EXPECT_FALSE (fallback.isEngaged());
}
