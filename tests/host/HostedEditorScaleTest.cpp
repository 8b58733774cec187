#include <gtest/gtest.h>

#include "HostState.h"
#include "HostedVolsnap.h"
#include "PluginEditorWindow.h"
#include "helpers/JucePrinters.h"
#include "helpers/MessageLoop.h"
#include "helpers/StateChunk.h"

namespace
{
    /** How long the window must keep its bounds to count as settled: the plug-in fits its
        editor to the display a moment after the host's scale arrives. */
    constexpr int settledMs = 300;

    /** The editor's own minimum width, which a 1280-pixel display holds at each scale here. */
    constexpr int editorMinimumWidth = 600;

    /** The window's bounds once they have stopped changing. */
    juce::Rectangle<int> settledBounds (juce::Component& window)
    {
        auto bounds = window.getScreenBounds();
        auto since = juce::Time::getMillisecondCounter();

        pumpMessagesUntil ([&] {
            if (window.getScreenBounds() != bounds)
            {
                bounds = window.getScreenBounds();
                since = juce::Time::getMillisecondCounter();
            }

            return juce::Time::getMillisecondCounter() - since >= static_cast<juce::uint32> (settledMs);
        });

        return bounds;
    }

    juce::Rectangle<int> storedSize (juce::AudioPluginInstance& instance)
    {
        const auto saved = StateChunk::element (HostState::componentStateIn (HostState::save (instance)));

        if (saved == nullptr)
            return {};

        return { saved->getIntAttribute ("width"), saved->getIntAttribute ("height") };
    }
}

/*  A host that scales plug-in windows (for a high-DPI screen) hands the plug-in its scale
    through the VST3 view's content-scale interface, as JUCE's host does for the scale set
    on its editor window. The plug-in's editor then fits itself to the display again: the
    host's window, plug-in view and title bar, stays on the screen, and the size stored in
    the session is the user's, not the one the display left room for. */
TEST (HostedEditorScale, TheHostsWindowStaysOnTheDisplayAtEachScale)
{
    const juce::Rectangle<int> firstSize (850, 650);

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (juce::String (scale * 100.0f) + " %");
        auto instance = HostedVolsnap::create();
        ASSERT_NE (instance, nullptr);

        PluginEditorWindow window (*instance);
        ASSERT_NE (window.editor(), nullptr);
        window.editor()->setScaleFactor (scale);

        const auto bounds = settledBounds (window);
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
        ASSERT_NE (display, nullptr);
        EXPECT_TRUE (display->userArea.contains (bounds)) << "window " << bounds.toString() << " on " << display->userArea.toString();

        // The plug-in took the host's scale: its view is at least its minimum width at that scale.
        EXPECT_GE (static_cast<float> (window.editor()->getWidth()), static_cast<float> (editorMinimumWidth) * scale - 1.0f);
        EXPECT_EQ (storedSize (*instance), firstSize);
    }
}
