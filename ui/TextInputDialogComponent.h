#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/VolsnapLookAndFeel.h"

#include <functional>
#include <memory>
#include <optional>

/**
    A small panel that asks for one line of text: a heading, the caption "Title:", a text
    field, a "Submit" button and a close button "X".

    It is an ordinary child, not a modal window. The owner sets the heading and the initial
    text, shows it and receives the submitted text through onSubmit; Submit and "X" hide it.
    The field keeps what was typed between uses.

    The text field exists only while the dialog is shown: JUCE's text editor listens to the
    mouse over the whole desktop for as long as it exists, which has the desktop look where
    the mouse is ten times a second, also while the dialog is hidden and nobody types.
*/
class TextInputDialogComponent : public juce::Component
{
public:
    static constexpr int headingHeight = 30;
    static constexpr int promptHeight = 30;
    static constexpr int inputHeight = 30;
    static constexpr int inputBottomMargin = 5;
    static constexpr int submitHeight = 35;
    static constexpr int padding = 5;
    static constexpr int closeCellSize = 30;
    static constexpr float borderThickness = 2.0f;
    static constexpr juce::uint32 borderColour = 0xff555555;

    /** Why a submit was refused, shown beside "Title:" in this colour (the alert banners' orange). */
    static constexpr juce::uint32 refusalColour = 0xfff39c12;
    static constexpr float refusalFontHeight = 13.0f;
    static constexpr int refusalLeftInset = 45;

    TextInputDialogComponent();
    ~TextInputDialogComponent() override;

    void setHeadingText (const juce::String& text);
    void setInputText (const juce::String& text);

    /** Called with the field's text, whatever it is, when Submit, or Return in the field, is
        pressed. The dialog then hides, unless the receiver refused the text (refuse()). */
    std::function<void (const juce::String&)> onSubmit;

    /** Called from onSubmit: the dialog stays open, keeps the text and shows why. */
    void refuse (const juce::String& reason);

    /** Why the last submit was refused; empty when it was not, or once the text changed. */
    juce::String getRefusal() const { return refusalLabel.getText(); }

    /** Submits the field's text, as the Submit button does. */
    void submit();

    /** Hides the dialog without submitting, as "X" does. */
    void cancel();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Escape anywhere in the dialog cancels it. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Whenever the dialog appears, the text field takes the keyboard, so the user can type at once. */
    void visibilityChanged() override;

    /** The field's text: what was typed, also while the field is gone with the hidden dialog. */
    juce::String getInputText() const;

private:
    void clearRefusal();

    /** Makes the field, holding the kept text, when the dialog appears. */
    void showField();

    /** Keeps the field's text and lets the field go once the dialog is hidden; later, as the
        field may be what hid it (Return in it submits). */
    void dropFieldLater();

    juce::TextButton closeButton { "X" };
    std::unique_ptr<juce::Label> headingLabel;
    std::unique_ptr<juce::Label> promptLabel;
    juce::Label refusalLabel;
    std::optional<juce::TextEditor> inputEditor;
    juce::String inputText;
    juce::TextButton submitButton;
    VolsnapLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputDialogComponent)
};
