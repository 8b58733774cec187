#include <gtest/gtest.h>

#include "helpers/MessageLoop.h"
#include "helpers/OnScreenEditor.h"

// The editor shows its buttons' tooltips while the mouse is over it, and watches the mouse
// for them only then: a tooltip window looks where the mouse is eight times a second.

namespace
{
    class EditorTooltipsTest : public OnScreenEditorTest
    {
    protected:
        /** The mouse moved to a point of the window, as the window system reports it. */
        void moveMouseTo (juce::Point<float> inWindow)
        {
            auto* peer = editor->getPeer();
            ASSERT_NE (peer, nullptr);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    inWindow,
                                    juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            pumpMessagesFor (20);
        }

        int numTooltipWindows() const
        {
            int count = 0;

            for (auto* child : editor->getChildren())
                count += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;

            return count;
        }
    };
}

TEST_F (EditorTooltipsTest, ATooltipWindowWatchesTheMouseOnlyWhileItIsOverTheEditor)
{
    openWindow();
    const auto outside = juce::Point<float> (-50.0f, -50.0f);
    moveMouseTo (outside);
    EXPECT_FALSE (editor->tooltipsWhileHovered().isWatching());
    EXPECT_EQ (numTooltipWindows(), 0);

    // Over the editor, and from one of its children to another.
    const auto bounds = editor->getLocalBounds().toFloat();
    for (const auto point : { bounds.getCentre(), bounds.getBottomLeft() + juce::Point<float> (30.0f, -10.0f), bounds.getTopLeft() + juce::Point<float> (20.0f, 20.0f) })
    {
        moveMouseTo (point);
        EXPECT_TRUE (editor->tooltipsWhileHovered().isWatching()) << point.toString();
        EXPECT_EQ (numTooltipWindows(), 1) << point.toString();
    }

    moveMouseTo (outside);
    EXPECT_FALSE (editor->tooltipsWhileHovered().isWatching());
    EXPECT_EQ (numTooltipWindows(), 0);

    // And back again.
    moveMouseTo (bounds.getCentre());
    EXPECT_TRUE (editor->tooltipsWhileHovered().isWatching());
}
