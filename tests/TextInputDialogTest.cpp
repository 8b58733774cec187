/*
 * Tests the title dialog on its own: its layout, its drawing, and what submitting, refusing and
 * cancelling do to its visibility and text. Most tests act through the child components, found by
 * type or caption, then pump the message loop and look at the dialog's public state. The text
 * outlives hiding, whereas the text editor exists only while the dialog is shown, so the editor
 * must be looked up again after each reopening. Tests about keyboard focus put the dialog in a
 * real window and are skipped without a display.
 */
#include <gtest/gtest.h>

#include "helpers/ComponentTesting.h"
#include "helpers/JucePrinters.h"
#include "helpers/MessageLoop.h"
#include "ui/TextInputDialogComponent.h"

#include <cstdlib>
#include <optional>

namespace
{
    using Bounds = juce::Rectangle<int>;

    // Each test starts with a visible dialog of 300 x 145, outside any window; the expected bounds
    // and pixel positions below follow from that size.
    class TextInputDialogTest : public ::testing::Test
    {
    protected:
        TextInputDialogTest()
        {
            dialog.setBounds (0, 0, 300, 145);
            dialog.setVisible (true);
        }

        // Takes a label without checking its text, so it relies on the heading being found before
        // the caption and the refusal.
        juce::Label& heading() { return *ComponentTesting::findChild<juce::Label> (dialog); }

        juce::Label& prompt()
        {
            return *ComponentTesting::findChild<juce::Label> (dialog, [] (auto& label) { return label.getText() == "Title:"; });
        }

        // Valid only while the dialog is shown: once it is hidden the editor goes away, the search
        // gives null, and this must not be dereferenced.
        juce::TextEditor& field() { return *ComponentTesting::findChild<juce::TextEditor> (dialog); }

        juce::TextButton& textButton (const juce::String& text)
        {
            return *ComponentTesting::findChild<juce::TextButton> (dialog, [&text] (auto& button) { return button.getButtonText() == text; });
        }

        void press (const juce::String& text)
        {
            // triggerClick() only posts the click, so the button's action runs during the short
            // pump after it. Without the pump, checks would see the state before the click.
            textButton (text).triggerClick();
            pumpMessagesFor (20);
        }

        TextInputDialogComponent dialog;
    };
}

TEST_F (TextInputDialogTest, StacksHeadingCaptionFieldAndButtonWithTheCloseButtonTopRight)
{
    dialog.setHeadingText ("New track");

    EXPECT_EQ (heading().getText(), "New track");
    // A margin of 5 leaves 300 - 2 * 5 = 290 for each row. Heading, caption and field are 30 high
    // and follow directly at 5, 35 and 65; after another gap of 5 the button starts at 100.
    EXPECT_EQ (heading().getBounds(), Bounds (5, 5, 290, 30));
    EXPECT_EQ (heading().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (prompt().getBounds(), Bounds (5, 35, 290, 30));
    EXPECT_EQ (prompt().getJustificationType(), juce::Justification::left);
    EXPECT_EQ (field().getBounds(), Bounds (5, 65, 290, 30));
    EXPECT_EQ (textButton ("Submit").getBounds(), Bounds (5, 100, 290, 35));
    // Right-aligned inside the margin: 300 - 5 - 20 = 275. It lies over the right end of the
    // heading's row.
    EXPECT_EQ (textButton ("X").getBounds(), Bounds (275, 5, 20, 20));
    EXPECT_EQ (textButton ("X").getName(), "X");
    EXPECT_FALSE (field().isMultiLine());
}

TEST_F (TextInputDialogTest, ANarrowDialogShrinksTheCloseButton)
{
    struct Case
    {
        int width, height;
        Bounds close;
    };

    // The button gets what the margins leave, up to 20 and never below 0. Width 20 leaves 20 - 10
    // = 10; width 8 would leave -2 and gives 0; height 12 leaves 2. Height 145 and width 300 keep
    // the full 20.
    for (const auto& narrow : { Case { 20, 145, { 5, 5, 10, 20 } },
                                Case { 8, 145, { 5, 5, 0, 20 } },
                                Case { 300, 12, { 275, 5, 20, 2 } } })
    {
        dialog.setSize (narrow.width, narrow.height);
        EXPECT_EQ (textButton ("X").getBounds(), narrow.close) << narrow.width << " x " << narrow.height;
    }
}

TEST_F (TextInputDialogTest, SubmitHandsOverTheTextAndHidesKeepingTheText)
{
    struct Case
    {
        const char* typed;
    };

    // The empty text is handed over like any other; turning it down is left to the receiver.
    for (const auto& typed : { Case { "Piano" }, Case { "" } })
    {
        // An optional tells a callback that got an empty text from one that never came.
        std::optional<juce::String> received;
        dialog.onSubmit = [&received] (const juce::String& text) { received = text; };
        // The previous round's submit has hidden the dialog.
        dialog.setVisible (true);
        dialog.setInputText (typed.typed);

        press ("Submit");

        ASSERT_TRUE (received.has_value()) << typed.typed;
        EXPECT_EQ (*received, typed.typed);
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (dialog.getInputText(), typed.typed);
    }
}

TEST_F (TextInputDialogTest, SubmitWithoutAReceiverOnlyHides)
{
    // onSubmit is left unset here, so pressing the button must not call an empty std::function,
    // which would throw.
    dialog.setInputText ("Bass");
    press ("Submit");
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (TextInputDialogTest, CloseHidesWithoutSubmittingAndKeepsTheTypedText)
{
    auto submitted = false;
    dialog.onSubmit = [&submitted] (const juce::String&) { submitted = true; };
    // Typed into the editor, not through setInputText(), so the dialog has to take the text over
    // from the editor before letting it go.
    field().setText ("Half-typed title");

    press ("X");

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (submitted);

    dialog.setVisible (true);
    EXPECT_EQ (dialog.getInputText(), "Half-typed title");
}

TEST_F (TextInputDialogTest, ReturnInTheFieldSubmitsAndEscapeCancels)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool submits;
    };

    for (const auto& check : { Case { "Return", juce::KeyPress (juce::KeyPress::returnKey), true },
                               Case { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), false } })
    {
        SCOPED_TRACE (check.name);
        std::optional<juce::String> received;
        dialog.onSubmit = [&received] (const juce::String& text) { received = text; };
        dialog.setVisible (true);
        field().setText ("Strings");

        // Called on the editor directly, which needs neither a window nor keyboard focus; the true
        // result means the key is used up and not passed on to the parents.
        EXPECT_TRUE (field().keyPressed (check.key)) << "the field takes the key";
        pumpMessagesFor (20);

        EXPECT_EQ (received.has_value(), check.submits);
        // For Return this checks the text handed over; for Escape nothing was received and the
        // default makes the line pass, the line above being the real check.
        EXPECT_EQ (received.value_or ("Strings"), "Strings");
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (dialog.getInputText(), "Strings") << "kept for the next time";
    }
}

TEST_F (TextInputDialogTest, ARefusedSubmitSaysWhyStaysOpenAndKeepsTheText)
{
    auto submitted = 0;
    // Refusing from within the callback is what keeps the dialog open: an empty text is refused,
    // while any other text passes and lets the dialog hide.
    dialog.onSubmit = [this, &submitted] (const juce::String& text) {
        ++submitted;

        if (text.isEmpty())
            dialog.refuse ("Type a title first.");
    };

    // Gives null both when no label has the text and when that label is invisible, as either way
    // the user sees no refusal.
    const auto shownRefusal = [this] {
        auto* label = ComponentTesting::findChild<juce::Label> (dialog, [] (juce::Label& l) { return l.getText() == "Type a title first."; });
        return label != nullptr && label->isVisible() ? label : nullptr;
    };

    // By the button and by Return alike.
    for (const auto viaReturn : { false, true })
    {
        SCOPED_TRACE (viaReturn ? "Return" : "Submit");
        // The first round leaves "B" in the field; without clearing it, the second round would be
        // accepted.
        dialog.setInputText ("");

        if (viaReturn)
        {
            field().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            pumpMessagesFor (20);
        }
        else
        {
            press ("Submit");
        }

        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getRefusal(), "Type a title first.");
        // Looked up anew in each round, since typing at the end of a round takes the refusal away.
        auto* refusal = shownRefusal();
        ASSERT_NE (refusal, nullptr);

        // In the caption's row, right of "Title:", drawn in orange, the dialog keeping its size.
        EXPECT_EQ (refusal->getY(), prompt().getY());
        EXPECT_GT (refusal->getX(), prompt().getX());
        EXPECT_EQ (dialog.getBounds(), Bounds (0, 0, 300, 145));
        // Text edges are blended with the background, so pixels near the refusal's colour are
        // counted instead of exact matches.
        const auto image = ComponentTesting::render (dialog);
        EXPECT_GT (ComponentTesting::countPixels (image, refusal->getBounds(),
                                                  ComponentTesting::near (juce::Colour (TextInputDialogComponent::refusalColour), 60)),
                   0);

        // Typing takes the refusal away.
        field().insertTextAtCaret ("B");
        // The editor reports a change through the message loop, so the refusal disappears only
        // once messages have run.
        pumpMessagesFor (20);
        EXPECT_EQ (shownRefusal(), nullptr);
        EXPECT_EQ (field().getText(), "B");
    }

    // One callback for each way of submitting: neither the button nor Return may report twice.
    EXPECT_EQ (submitted, 2);

    // An accepted text hides the dialog as before.
    press ("Submit");
    EXPECT_EQ (submitted, 3);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (dialog.getRefusal(), "");
}

TEST_F (TextInputDialogTest, ARefusalIsGoneWhenTheDialogIsClosedAndOpenedAgain)
{
    // Refuses whatever is submitted, so the dialog can only be left by closing it.
    dialog.onSubmit = [this] (const juce::String&) { dialog.refuse ("Log in to create a track."); };
    press ("Submit");
    ASSERT_EQ (dialog.getRefusal(), "Log in to create a track.");

    press ("X");
    dialog.setVisible (true);
    EXPECT_EQ (dialog.getRefusal(), "");
}

TEST_F (TextInputDialogTest, DrawsABlackPanelWithAGreyBorderAndAPlainX)
{
    const auto image = ComponentTesting::render (dialog);

    // At y = 3 the point is above the heading, which starts at y = 5, so no text can colour it.
    EXPECT_EQ (image.getPixelAt (150, 3), juce::Colours::black) << "inside, between border and heading";
    // The grey points lie on the outermost pixels of the left, right and bottom edges: x = 0, x =
    // 299 and y = 144.
    EXPECT_EQ (image.getPixelAt (0, 70), juce::Colour (0xff555555));
    EXPECT_EQ (image.getPixelAt (299, 70), juce::Colour (0xff555555));
    EXPECT_EQ (image.getPixelAt (1, 144), juce::Colour (0xff555555));

    auto& close = textButton ("X");
    EXPECT_EQ (close.findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (close.isAlwaysOnTop());
    EXPECT_GT (ComponentTesting::countPixels (image, close.getBounds(), ComponentTesting::near (juce::Colours::white, 90)), 0)
        << "the X is drawn";
}

TEST_F (TextInputDialogTest, TheFieldTakesTheKeyboardWheneverTheDialogAppears)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/with-display)";

    // Declared in the test, so it is destroyed before the fixture's dialog. addChildComponent()
    // takes no ownership, and the dialog simply loses its parent.
    juce::Component window;
    window.setBounds (0, 0, 400, 200);
    window.setWantsKeyboardFocus (true);
    window.addChildComponent (dialog);
    // The fixture has already shown the dialog; it must be hidden for the later call to be a real
    // appearance.
    dialog.setVisible (false);
    window.addToDesktop (0);
    window.setVisible (true);

    // The window can take the keyboard only once the display has mapped it.
    if (! pumpMessagesUntil ([&] { window.grabKeyboardFocus(); return window.hasKeyboardFocus (false); }))
        GTEST_SKIP() << "the display gives the window no keyboard focus";

    dialog.setVisible (true);
    EXPECT_TRUE (field().hasKeyboardFocus (false));

    // Hiding discards the editor, so the second showing has to give the focus to a newly made one,
    // not just restore it.
    dialog.setVisible (false);
    window.grabKeyboardFocus();
    dialog.setVisible (true);
    EXPECT_TRUE (field().hasKeyboardFocus (false)) << "also the second time it is shown";

    window.removeFromDesktop();
}

TEST_F (TextInputDialogTest, EscapeFromAnyOfItsButtonsCancels)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/with-display)";

    juce::Component window;
    window.setBounds (0, 0, 400, 200);
    window.addChildComponent (dialog);
    window.addToDesktop (0);
    window.setVisible (true);
    auto submitted = false;
    dialog.onSubmit = [&submitted] (const juce::String&) { submitted = true; };

    for (const auto* focused : { "Submit", "X" })
    {
        SCOPED_TRACE (focused);
        dialog.setVisible (true);
        auto& button = textButton (focused);
        // Makes sure the button accepts the focus, since the key has to start its way at the
        // button and not at the text field.
        button.setWantsKeyboardFocus (true);

        if (! pumpMessagesUntil ([&] { button.grabKeyboardFocus(); return button.hasKeyboardFocus (false); }))
            GTEST_SKIP() << "the display gives the window no keyboard focus";

        // As the window delivers a key: to the focused component, then up through its parents.
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        // The button does not use Escape up, so the key climbs to the dialog, which cancels.
        EXPECT_FALSE (dialog.isVisible());
    }

    EXPECT_FALSE (submitted);
    window.removeFromDesktop();
}

TEST_F (TextInputDialogTest, HoldsItsFieldOnlyWhileShownAndKeepsWhatWasTyped)
{
    // A text editor has the desktop look where the mouse is ten times a second while it exists.
    auto fields = [&] { return ComponentTesting::findChild<juce::TextEditor> (dialog); };
    dialog.setInputText ("Given");

    for (const auto* typed : { "First take", "Second take" })
    {
        SCOPED_TRACE (typed);
        ASSERT_NE (fields(), nullptr);
        // The second argument sends the change notification, as typing would.
        fields()->setText (typed, true);

        // Return in the field submits and hides the dialog, which lets the field go afterwards.
        fields()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Waits for both conditions, because the editor cannot be deleted while its own key
        // handler is still on the stack; it goes a little after the dialog is hidden.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! dialog.isVisible() && fields() == nullptr; }));
        EXPECT_EQ (dialog.getInputText(), typed);

        dialog.setVisible (true);
        ASSERT_NE (fields(), nullptr);
        EXPECT_EQ (fields()->getText(), typed) << "the field keeps what was typed";
        EXPECT_EQ (fields()->getBounds(), Bounds (5, 65, 290, 30));

        // Cancelling must let the editor go as well, not only submitting. Showing the dialog again
        // then prepares the next round.
        dialog.cancel();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return fields() == nullptr; }));
        dialog.setVisible (true);
    }

    // Set while hidden: the field shows it when the dialog comes back.
    dialog.cancel();
    // There may be no editor to receive the text at this point, so the dialog has to keep it
    // itself and fill the next editor with it.
    dialog.setInputText ("Set while hidden");
    dialog.setVisible (true);
    ASSERT_NE (fields(), nullptr);
    EXPECT_EQ (fields()->getText(), "Set while hidden");
}
