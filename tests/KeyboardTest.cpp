/*
 * Presses keys in the editor window and checks where the keyboard focus, the picture counter or
 * the login popup end up. The fixture turns the focused component into a word, so that a whole tab
 * order compares as a list of strings. Each test opens the window, gives a component the focus and
 * only then sends keys. A display that grants no focus skips the test instead of failing it.
 */
#include <gtest/gtest.h>

#include "helpers/EditorStates.h"
#include "helpers/OnScreenEditor.h"

using namespace GalleryInspection;

namespace
{
    class KeyboardTest : public OnScreenEditorTest
    {
    protected:
        /** What the focused component is, in a user's words. */
        juce::String focused()
        {
            auto* component = juce::Component::getCurrentlyFocusedComponent();

            if (component == nullptr)
                return "nothing";

            // The choosers are recognised by address and named by position, so chooserNames must
            // keep the order in which choosers() returns them and have a name for each.
            const auto choosersOfTheBand = choosers (selectors());
            const char* chooserNames[] { "project chooser", "version chooser", "track chooser" };

            for (size_t i = 0; i < choosersOfTheBand.size(); ++i)
                if (component == choosersOfTheBand[i])
                    return chooserNames[i];

            if (component == &gallery())
                return "picture";

            if (dynamic_cast<NotLoggedAlertComponent*> (component) != nullptr)
                return "orange banner";

            // A text button goes by its label, which is how the tab order can expect "Login";
            // whatever is left goes by its component name.
            if (auto* textButton = dynamic_cast<juce::TextButton*> (component))
                return textButton->getButtonText();

            return component->getName();
        }
    };
}

struct TabCase
{
    const char* name;
    bool loggedIn;
    std::vector<const char*> order; // from the first stop; Tab then comes back to it
};

void PrintTo (const TabCase& testCase, std::ostream* out) { *out << testCase.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one the fixture already has.
class KeyboardTabOrder : public KeyboardTest,
                         public ::testing::WithParamInterface<TabCase>
{
};

TEST_P (KeyboardTabOrder, TabGoesThroughTheWindowInVisualOrderAndShiftTabBack)
{
    const auto& tabCase = GetParam();

    // The login state is set before the window opens, because it decides which stops the window
    // offers.
    if (tabCase.loggedIn)
        EditorStates::logIn (processor);
    else
        EditorStates::setFlags (processor, { { "internet", true }, { "logged", false } });

    openWindow();
    // The cast gives both branches one pointer type. Logged out, the first text button found in
    // the header is the starting point, and the order expects it to be "Login".
    auto* first = tabCase.loggedIn ? static_cast<juce::Component*> (button (header(), "logoutButton"))
                                   : ComponentTesting::findChild<juce::TextButton> (header());
    ASSERT_NE (first, nullptr);

    if (! focus (*first))
        GTEST_SKIP() << "the display gives the window no keyboard focus";

    // The start counts as the first visit, and one Tab follows for each stop. The logged-out order
    // has 7 stops, so 7 presses give 8 entries, the last of which must be the start again.
    std::vector<juce::String> visited { focused() };

    for (size_t stop = 0; stop < tabCase.order.size(); ++stop)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey));
        visited.push_back (focused());
    }

    std::vector<juce::String> expected (tabCase.order.begin(), tabCase.order.end());
    expected.push_back (tabCase.order.front());
    EXPECT_EQ (visited, expected);

    // The last Tab has wrapped to the first stop, so a single step back must land on the last one.
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (focused(), juce::String (tabCase.order.back())) << "Shift-Tab goes back";
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    KeyboardTabOrder,
    ::testing::Values (
        TabCase { "LoggedIn",
                  true,
                  { "logoutButton", "project chooser", "version chooser", "createTrackButton", "track chooser", "picture",
                    "prevButton", "nextButton", "externalButton", "syncButton", "pluginDownloadButton" } },
        // Read-only: the choosers are disabled and "+" is gone; the orange banner is a stop of its own.
        TabCase { "LoggedOut",
                  false,
                  { "Login", "orange banner", "picture", "prevButton", "nextButton", "externalButton", "pluginDownloadButton" } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (KeyboardTest, LeftAndRightStepThePicturesWhereverTheGalleryHasTheKeyboard)
{
    EditorStates::logIn (processor);
    openWindow();

    struct Case
    {
        const char* focusedOn;
        juce::Component* target;
        int key;
        const char* counter;
    };

    // Each case starts at the first of three pictures: right leads to the second, and left wraps
    // round to the third.
    const Case cases[] {
        { "picture", &gallery(), juce::KeyPress::rightKey, "2 / 3" },
        { "picture", &gallery(), juce::KeyPress::leftKey, "3 / 3" },
        { "next button", button (controls(), "nextButton"), juce::KeyPress::rightKey, "2 / 3" },
        { "open button", button (controls(), "externalButton"), juce::KeyPress::leftKey, "3 / 3" },
    };

    for (const auto& check : cases)
    {
        SCOPED_TRACE (check.focusedOn);
        // Going back to the first picture keeps a case from depending on where the one before it
        // stopped.
        setImageIndex (0);
        settle (*editor);
        ASSERT_NE (check.target, nullptr);

        if (! focus (*check.target))
            GTEST_SKIP() << "the display gives the window no keyboard focus";

        press (juce::KeyPress (check.key));
        EXPECT_EQ (counter(), check.counter);
    }

    // Elsewhere the arrows leave the pictures alone.
    setImageIndex (0);
    // The sync button is in the footer, outside the gallery, so the same key must leave the
    // counter at the first picture.
    ASSERT_TRUE (focus (*button (footer(), "syncButton")));
    press (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (counter(), "1 / 3");
}

TEST_F (KeyboardTest, EscapeClosesTheLoginPopupWhereverTheKeyboardIs)
{
    openWindow();

    for (const auto* where : { "in the popup", "elsewhere in the window" })
    {
        SCOPED_TRACE (where);
        processor.openLoginPopup();
        // The editor is settled on each pass of the wait, so that the popup can follow the changed
        // session state before its visibility is read.
        ASSERT_TRUE (pumpMessagesUntil ([&] { settle (*editor); return popup().isVisible(); }));

        auto* target = juce::String (where) == "in the popup"
                           ? static_cast<juce::Component*> (ComponentTesting::findChild<juce::TextButton> (popup()))
                           : button (footer(), "pluginDownloadButton");
        ASSERT_NE (target, nullptr);

        if (! focus (*target))
            GTEST_SKIP() << "the display gives the window no keyboard focus";

        press (juce::KeyPress (juce::KeyPress::escapeKey));

        EXPECT_FALSE (popup().isVisible());
        // The flag in the session state must fall together with the popup; hiding the component
        // alone is not enough.
        EXPECT_EQ (processor.sessionStatus["status"]["showLoginPopup"], false);
    }
}
