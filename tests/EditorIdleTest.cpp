#include <gtest/gtest.h>

#include "helpers/EditorStates.h"
#include "helpers/MessageLoop.h"
#include "helpers/OnScreenEditor.h"

#include <functional>

// An editor on screen with nothing changing runs nothing of its own: no timer (the repaint
// fallback stops at the display's first refresh signal), no text editor (each of which has
// the desktop look where the mouse is ten times a second; the title dialog's field exists
// only while the dialog is shown, see TextInputDialogTest) and a tooltip window only while
// the mouse is over it, as a tooltip window looks where the mouse is eight times a second.
// That nothing is painted again while idle: EditorWindow.AnIdleWindowDoesNotRepaint.

namespace
{
    class EditorIdleTest : public OnScreenEditorTest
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

        /** The editor's components (itself included) that are of the type and pass the test. */
        template <typename Type>
        std::vector<juce::Component*> componentsWhere (std::function<bool (Type&)> test = [] (Type&) { return true; })
        {
            std::vector<juce::Component*> found;
            std::function<void (juce::Component&)> visit = [&] (juce::Component& component) {
                if (auto* typed = dynamic_cast<Type*> (&component); typed != nullptr && test (*typed))
                    found.push_back (&component);

                for (auto* child : component.getChildren())
                    visit (*child);
            };

            visit (*editor);
            return found;
        }

        std::vector<juce::Component*> runningTimers()
        {
            return componentsWhere<juce::Timer> ([] (juce::Timer& timer) { return timer.isTimerRunning(); });
        }

        static juce::String describe (const std::vector<juce::Component*>& components)
        {
            juce::StringArray names;

            for (auto* component : components)
                names.add (typeid (*component).name() + juce::String (" ") + component->getName());

            return names.joinIntoString (", ");
        }

        /** Longer than the fallback needs to see the display's refresh signal. */
        static constexpr int signalLimitMs = 10000;
    };
}

TEST_F (EditorIdleTest, OnScreenAndIdleItRunsNoTimerAndHoldsNoTextEditor)
{
    openWindow();
    moveMouseTo ({ -50.0f, -50.0f });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->repaintFallback().refreshSignalsSeen() > 0; }, signalLimitMs));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! editor->repaintFallback().isChecking(); }))
        << "the fallback still checks the window or listens for its signal";
    ASSERT_TRUE (controls().isShowing()) << "the gallery with its description is on screen";

    EXPECT_EQ (runningTimers(), std::vector<juce::Component*>()) << describe (runningTimers());
    EXPECT_EQ (componentsWhere<juce::TextEditor>(), std::vector<juce::Component*>()) << describe (componentsWhere<juce::TextEditor>());
}

TEST_F (EditorIdleTest, ATooltipWindowWatchesTheMouseOnlyWhileItIsOverTheEditor)
{
    openWindow();
    auto numTooltipWindows = [&] { return componentsWhere<juce::TooltipWindow>().size(); };
    const auto outside = juce::Point<float> (-50.0f, -50.0f);
    moveMouseTo (outside);
    EXPECT_FALSE (editor->tooltipsWhileHovered().isWatching());
    EXPECT_EQ (numTooltipWindows(), 0u);

    // Over the editor, and from one of its children to another.
    const auto bounds = editor->getLocalBounds().toFloat();

    for (const auto point : { bounds.getCentre(), bounds.getBottomLeft() + juce::Point<float> (30.0f, -10.0f), bounds.getTopLeft() + juce::Point<float> (20.0f, 20.0f) })
    {
        moveMouseTo (point);
        EXPECT_TRUE (editor->tooltipsWhileHovered().isWatching()) << point.toString();
        EXPECT_EQ (numTooltipWindows(), 1u) << point.toString();
    }

    moveMouseTo (outside);
    EXPECT_FALSE (editor->tooltipsWhileHovered().isWatching());
    EXPECT_EQ (numTooltipWindows(), 0u);

    // And back again.
    moveMouseTo (bounds.getCentre());
    EXPECT_TRUE (editor->tooltipsWhileHovered().isWatching());
}
